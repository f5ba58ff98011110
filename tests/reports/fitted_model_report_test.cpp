// The printed model of fitted models against committed texts: a depth-2 tree grown on a table with a
// categorical predictor and missing values, and a depth-0 model, both fitted without cross-validation.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korva_free/korva_regressor.hpp"
#include "model/shared_routines.hpp"
#include "platform/distributions/distributions.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "report_support.hpp"
#include "reports/leaf_listing.hpp"
#include "reports/printed_model.hpp"
#include "support/capture_cout.hpp"
#include "support/lcg.hpp"

namespace {

using namespace korva_free;

// Rows (120 by default): "age" with every ninth value missing, "color" (four categories, some missing), "income";
// the age effect has opposite signs in two groups of colours.
struct TrainingData {
    Table X;
    Series y;

    explicit TrainingData(int n_rows = 120, double noise = 0.8) {
        korva_test::Lcg rng(2024);
        const char* colors[] = {"red", "green", "blue", "black"};
        const double level[] = {1.0, 3.0, 6.0, 8.0};
        std::vector<double> age, income, target;
        std::vector<TextCell> color;
        for (int i = 0; i < n_rows; ++i) {
            const double a = 40.0 + 18.0 * rng.uniform();
            const double inc = 3000.0 + 1500.0 * rng.uniform();
            const int c = static_cast<int>((rng.next() >> 16) % 4);
            const bool color_missing = i % 17 == 5;
            age.push_back(i % 9 == 4 ? std::numeric_limits<double>::quiet_NaN() : a);
            income.push_back(inc);
            if (color_missing)
                color.emplace_back(std::monostate{});
            else
                color.emplace_back(std::string(colors[c]));
            const double age_slope = c < 2 ? 0.6 : -0.6;  // the age effect turns with the colour group
            target.push_back(level[c] + age_slope * (a - 40.0) + 0.001 * inc + noise * rng.uniform());
        }
        X = Table({Column::real("age", age), Column::text("color", color), Column::real("income", income)});
        y = Series(target, "y");
    }
};

KORVARegressor fitted(const KORVAOptions& options, const TrainingData& data = TrainingData()) {
    KORVARegressor model(options);
    korva_test::CaptureCout quiet;
    model.fit(data.X, data.y, {.catvar = std::vector<int>{1}});
    return model;
}

TEST(FittedModelReport, DepthTwoTreeWithCategoricalPredictorAndMissingValues) {
    const KORVARegressor model = fitted({.max_depth = 2, .CV = "none"});
    EXPECT_EQ(reports::model_text(model, model, {}), korva_test::expected_text("printed_model/fitted_depth_2.expected"));
    EXPECT_EQ(reports::leaf_coefficients_text(model, model, {}),
              korva_test::expected_text("leaf_listing/fitted_depth_2.expected"));
}

// The printed p-value is _precision_round(1 − F.cdf(F, p, n − p − 1)) of the root model's F statistic.
TEST(FittedModelReport, DepthZeroModel) {
    const KORVARegressor model = fitted({.max_depth = 0, .CV = "none"}, TrainingData(40, 20.0));
    const std::string text = reports::model_text(model, model, {});
    EXPECT_EQ(text, korva_test::expected_text("printed_model/fitted_depth_0.expected"));

    const Table& training = *model.df_Leaf_X_train_original_Y_Yhat;
    const Eigen::VectorXd y = training.column(training.n_cols() - 2).to_vector();
    const double n = static_cast<double>(y.size());
    int p = 0;
    for (Eigen::Index j = 1; j < model.betas_LM->size(); ++j) p += (*model.betas_LM)(j) != 0;
    ASSERT_GT(p, 0);
    const double SST = (y.array() - y.mean()).square().sum();
    const double F = ((SST - *model.SSE_LM) / p) / (*model.SSE_LM / (n - p - 1));
    const double p_value = model::precision_round(1 - distributions::f_cdf(F, p, n - p - 1));
    EXPECT_NE(text.find(", p-value: " + pyfmt::repr(p_value) + ".\n"), std::string::npos) << text;
}

}  // namespace
