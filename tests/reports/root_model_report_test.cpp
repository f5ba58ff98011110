// The depth-0 model report against the reference script (tools/reference/root_model_cases.py): the
// root model's coefficient table and its metrics (RMSE, adjusted R², F statistic and the p-value
// _precision_round(1 − scipy.stats.f.cdf(F, p, n − p − 1))), with the "> 1e+16", all-zero-slope,
// undefined and constant-column forms.
#include "reports/printed_model.hpp"

#include <gtest/gtest.h>

#include "korva_free/errors.hpp"
#include "report_support.hpp"
#include "support/fixture_reader.hpp"

namespace {

using namespace korva_free;

// A fitted depth-0 state assembled by hand from a fixture, with no fitting involved. The report's
// input is therefore the same data and coefficients that the reference used.
struct RootModel {
    KORVASettings settings = korva_test::default_settings();
    KORVAState state;
    int rnd = 2;

    explicit RootModel(const std::string& name) {
        const auto fx = korva_test::Fixture::load(korva_test::report_fixture("root_model/" + name + ".in"));
        const Eigen::MatrixXd X = fx.matrix("X");
        const Eigen::VectorXd y = fx.vector("y");
        const Eigen::VectorXd betas = fx.vector("betas");
        rnd = static_cast<int>(fx.integer("rnd"));
        // Depth 0 is what makes `model_text` write the root model report instead of the tree
        // printout.
        settings.max_depth = 0;
        settings.n_folds = 1;
        settings.scaling = fx.text("scaling");

        // Every row belongs to node 1, the root, because there is no split.
        std::vector<Column> columns{Column::integer("Node_ID", std::vector<std::int64_t>(static_cast<std::size_t>(X.rows()), 1))};
        std::vector<std::string> names;
        // The generated names go both into the table and into `colnamesX`, in the same order;
        // `root_nc_ix` below refers to predictors by these positions.
        for (Eigen::Index j = 0; j < X.cols(); ++j) {
            names.push_back("x" + std::to_string(j));
            columns.push_back(Column::real(names.back(), Eigen::VectorXd(X.col(j))));
        }
        columns.push_back(Column::real("y", y));
        // The predictions are left at zero. The error sum comes straight from the fixture further
        // down and is not worked out from this column.
        columns.push_back(Column::real("y_hat", Eigen::VectorXd::Zero(X.rows())));
        state.df_Leaf_X_train_original_Y_Yhat = Table(std::move(columns));
        state.colnamesX = names;
        // For a fixture with constant columns the index list stays empty, meaning that no
        // predictor takes part in the model. Otherwise it lists them all.
        if (!fx.boolean("constant"))
            for (Eigen::Index j = 0; j < X.cols(); ++j) state.root_nc_ix.push_back(static_cast<int>(j));
        // The scaled and the original coefficients get the same numbers, and the root node
        // receives them too, so the state agrees with itself whichever of the three is read.
        state.betas_LM = betas;
        state.betas_LM_orig = betas;
        state.SSE_LM = fx.number("SSE");
        state.root = std::make_unique<Node>(Node{.SSE = fx.number("SSE"), .ybar = y.mean(), .n = static_cast<int>(X.rows()),
                                                 .keepEN = false});
        state.root->betas = betas;
    }
};

class RootModelReport : public ::testing::TestWithParam<const char*> {};

TEST_P(RootModelReport, PrintsAsTheReference) {
    const RootModel m(GetParam());
    // The number of decimals comes from the fixture, so that it matches the rounding behind the
    // expected text.
    EXPECT_EQ(reports::model_text(m.settings, m.state, {.rnd = m.rnd}),
              korva_test::expected_text(std::string("root_model/") + GetParam() + ".expected"));
}

INSTANTIATE_TEST_SUITE_P(Cases, RootModelReport,
                         ::testing::Values("three_slopes", "three_slopes_rnd3_unscaled", "all_slopes_zero",
                                           "five_slopes_six_rows", "huge_f", "constant_columns"));

TEST(RootModelReport, IgnoresTheStartingNode) {
    const RootModel m("all_slopes_zero");
    // This node differs from the fitted root in its mean and count. If the report began from it,
    // the two texts compared below could differ.
    const Node other{.betas = Eigen::VectorXd::Ones(1), .ybar = 5.0, .n = 3};
    EXPECT_EQ(reports::model_text(m.settings, m.state, {.tree = &other}),
              reports::model_text(m.settings, m.state, {}));
}

TEST(RootModelReport, NeedsAFittedModel) {
    KORVASettings settings = korva_test::default_settings();
    settings.max_depth = 0;
    // The state has neither a root nor coefficients; the depth-0 report must raise the same error
    // type as the tree printout does without a tree.
    EXPECT_THROW(reports::model_text(settings, KORVAState{}, {}), AttributeError);
}

}  // namespace
