// The data-preparation operations that read the model's settings or fitted state (catvar,
// non_categ_cols, df_NAs, stat_vals, scaling): these cases check that they read the right fields.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "korva_free/korva_state.hpp"
#include "model/imputation.hpp"
#include "model/scaling.hpp"
#include "model/settings.hpp"
#include "model/shared_routines.hpp"

using namespace korva_free;

namespace {

// Calls the versions of the preparation routines that take a model's state or settings instead of
// separate arguments. Statistics come first and are stored in the state, and filling then reads
// them back through the same categorical layout. For scaling, the option in the settings decides
// whether a scaler exists, and that scaler later turns coefficients back to the original units.
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(ModelDataPrep, StatisticsAndFillingFollowTheCategoricalLayout) {
    KORVAState state;
    state.catvar = std::vector<int>{0, 2};
    state.non_categ_cols = {1, 3};
    Eigen::MatrixXd X(3, 4);
    X << 1, 2, 5, NaN,  //
        2, NaN, 6, 8,   //
        1, 4, 5, 10;
    // Missing entries are skipped: column 1 leaves 2 and 4, with median 3, and column 3 leaves 8
    // and 10, with median 9.
    const Eigen::VectorXd stats = model::get_col_stat(state, X, "Median");
    ASSERT_EQ(stats.size(), 2);
    EXPECT_DOUBLE_EQ(stats[0], 3.0);
    EXPECT_DOUBLE_EQ(stats[1], 9.0);

    // Without a missing-value table the query comes back as it was.
    EXPECT_TRUE(std::isnan(model::fill_NAs(state, X)(0, 3)));

    // The presence of the table, not its content, switches filling on, so an empty one is enough.
    // The statistics must be set along with it.
    state.df_NAs = Table();
    state.stat_vals = stats;
    const Eigen::MatrixXd filled = model::fill_NAs(state, X);
    EXPECT_DOUBLE_EQ(filled(1, 1), 3.0);
    EXPECT_DOUBLE_EQ(filled(0, 3), 9.0);
    EXPECT_TRUE(std::isnan(X(0, 3)));  // the input is never changed

    Eigen::VectorXd row(4);
    row << 1, NaN, 5, NaN;
    const Eigen::VectorXd filled_row = model::fill_NAs(state, row);
    EXPECT_DOUBLE_EQ(filled_row[1], 3.0);
    EXPECT_DOUBLE_EQ(filled_row[3], 9.0);
}

TEST(ModelDataPrep, ScalingReadsTheModelsOption) {
    Eigen::MatrixXd X(3, 2);
    X << 10, 1, 20, 2, 30, 4;
    // "none" is a valid option that yields no scaler, unlike an unknown name, which throws.
    EXPECT_FALSE(model::scale_X(model::settings_from({.scaling = "none"}), X).has_value());
    EXPECT_TRUE(model::scale_X(model::settings_from({.scaling = "MinMaxS"}), X).has_value());
    try {
        model::scale_X(model::settings_from({.scaling = "minmax"}), X);
        FAIL() << "an unknown scaling must be rejected";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}");
    }
    const KORVASettings settings = model::settings_from({.scaling = "StdS"});
    const auto scaler = model::scale_X(settings, X);
    const Eigen::VectorXd coefs = Eigen::Vector2d(1.5, -2.0);
    const Eigen::VectorXd betas = model::unscale_betas(0.5, coefs, 2, scaler);
    const Eigen::MatrixXd scaled = scaler->transform(X);
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        // Both sides are the same prediction, once from scaled inputs with the given coefficients
        // and once from raw inputs. The returned vector holds the intercept first and the slopes
        // after it, and the intercept has to absorb the shift made by scaling.
        EXPECT_NEAR(0.5 + scaled.row(i).dot(coefs), betas[0] + X.row(i).dot(betas.tail(2)), 1e-12);
    }
}

TEST(ModelDataPrep, SharedRoutinesAreReachableThroughTheModel) {
    // Rounding counts significant digits, not decimals: four are kept here, 1, 2, 3 and the 4
    // raised to 5.
    EXPECT_DOUBLE_EQ(model::precision_round(0.0123456), 0.01235);
    EXPECT_DOUBLE_EQ(model::SSE(Eigen::Vector2d(1, 2), Eigen::Vector2d(0, 0)), 5.0);
    Eigen::MatrixXd X(2, 3);
    X << 1, 2, 3, 1, 5, 3;
    // Columns 0 and 2 repeat one value, so only index 1, with 2 and 5, remains.
    EXPECT_EQ(model::non_constant_cols(X), std::vector<Eigen::Index>{1});
    // Zero has no leading significant digit to round from, and it is written without decimals.
    EXPECT_EQ(model::smart_round_str(Value(0.0)), "0");
}

}  // namespace
