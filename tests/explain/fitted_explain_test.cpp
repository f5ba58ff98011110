// The explanation of models that fit trained: a tree (depth 2 asked) (Shapley values of the model's own
// batch prediction) and a depth-0 root model (linear contributions equal to the exact Shapley values
// of its unclipped prediction), from the facade.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "explain/closest_profile.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/extremes.hpp"
#include "explain/contributions.hpp"
#include "explain/key_factors.hpp"
#include "explain/profile.hpp"
#include "korva_free/korva_regressor.hpp"
#include "platform/shapley/explainer.hpp"
#include "prediction/batch_prediction.hpp"
#include "support/capture_cout.hpp"
#include "support/chart_harness.hpp"

namespace {

using namespace korva_free;

struct Data {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// y = 2·x0 + x1 when x2 ≤ 0, else −x0 + 3·x3, plus a little noise.
Data piecewise_data(Eigen::Index n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Data d{Eigen::MatrixXd(n, 4), Eigen::VectorXd(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < 4; ++j) d.X(i, j) = unit(rng);
        const auto& r = d.X.row(i);
        d.y(i) = (r(2) <= 0.0 ? 2.0 * r(0) + r(1) : -r(0) + 3.0 * r(3)) + 0.05 * unit(rng);
    }
    return d;
}

TEST(FittedExplain, ATreeIsExplainedThroughItsOwnPrediction) {
    const Data d = piecewise_data(300, 5);
    KORVARegressor model({.max_depth = 2, .CV = "none"});
    {
        korva_test::CaptureCout quiet;
        model.fit(d.X, d.y);
    }
    ASSERT_GE(model.tree_depth.value_or(0), 1);  // the leaves fit each regime: growth may stop early
    korva_test::ChartHarness h;
    korva_test::CaptureCout out;
    const Eigen::VectorXd x = d.X.row(11).transpose();
    model.explain(x, {.mode = "detailed", .filename = "fit"});
    const std::string text = out.text();
    EXPECT_NE(text.find("based on SHAP (SHapley Additive exPlanations) values."), std::string::npos);
    EXPECT_NE(text.find("\nSummary: This prediction ("), std::string::npos);
    ASSERT_TRUE(model.SHAP_table);
    ASSERT_EQ(h.saved().size(), 2u);
    EXPECT_EQ(h.saved()[0]->path, "Waterfall_plot_fit.png");
    EXPECT_EQ(h.saved()[1]->path, "Pie_chart_fit.png");
    // The chain of the waterfall ends at the model's prediction for the profile.
    const chart::Polygon* top = nullptr;
    for (const chart::Polygon* a : h.saved()[0]->figure.ax().all<chart::Polygon>())
        if (!top || a->y[2] > top->y[2]) top = a;
    ASSERT_TRUE(top);
    EXPECT_NEAR(top->x[2], model.predict(x), 1e-9);
}

// On a fitted tree whose training rows miss some values, the stored fitted values are the prediction
// the Shapley values explain: the effects against either extreme add up to the gap, whether the
// extreme shares the profile's leaf (slopes) or not (Shapley differences).
TEST(FittedExplain, EffectsAgainstTheExtremesOfAFittedTreeAddUpToTheirGaps) {
    Data d = piecewise_data(300, 7);
    for (Eigen::Index i = 0; i < d.X.rows(); i += 7) d.X(i, 1) = std::nan("");
    KORVARegressor model({.max_depth = 2, .CV = "none"});
    {
        korva_test::CaptureCout quiet;
        model.fit(d.X, d.y);
    }
    ASSERT_GE(model.tree_depth.value_or(0), 1);
    int same = 0, other = 0;
    for (const Eigen::Index r : {0, 3, 7, 14, 50, 120, 299}) {
        korva_test::ChartHarness h;
        std::ostringstream quiet;
        const explain::ExplainContext c =
            explain::open_explanation(model, model, explain::flatten_profile(Eigen::VectorXd(d.X.row(r).transpose())),
                                      {.mode = "summary"}, quiet);
        const std::optional<explain::KeyFactors> key = explain::key_factors(model, model, c);
        const explain::ClosestProfile closest = explain::closest_profile(model, model, c);
        const explain::Extremes ext = explain::extremes(model, model, c, closest, key, *closest.curr_node);
        for (const explain::ExtremeSide* side : {&ext.max, &ext.min}) {
            ASSERT_TRUE(side->present) << r;
            EXPECT_NEAR(side->effects.sum(), c.pred - side->extreme_pred, 1e-9) << r;
            (side->leaf_id == closest.ref_leaf ? same : other) += 1;
        }
    }
    EXPECT_GT(same, 0);
    EXPECT_GT(other, 0);
}

TEST(FittedExplain, ARootModelsContributionsAreTheExactShapleyValuesOfItsLinearFunction) {
    const Data d = piecewise_data(80, 8);  // at most 100 rows: the explainer keeps every one
    KORVARegressor model({.max_depth = 0, .CV = "none"});
    {
        korva_test::CaptureCout quiet;
        model.fit(d.X, d.y);
    }
    ASSERT_EQ(model.tree_depth, 0);
    const Eigen::VectorXd x = (Eigen::VectorXd(4) << 0.3, -0.7, 0.9, 0.2).finished();
    const Eigen::VectorXd linear = explain::linear_contributions(model, model, d.X, x);
    const shapley::Explainer exact(
        [&model](const Eigen::MatrixXd& rows) { return prediction::predict_encoded_rows(model, model, rows, {.truncation = false}); }, d.X,
        *model.colnamesX);
    const Eigen::VectorXd phi = exact.explain(x).values;
    for (Eigen::Index j = 0; j < 4; ++j) EXPECT_NEAR(linear(j), phi(j), 1e-12) << j;

    korva_test::ChartHarness h;
    korva_test::CaptureCout out;
    model.explain(x);
    EXPECT_NE(out.text().find("based on linear model coefficients learnt from data."), std::string::npos);
    EXPECT_FALSE(model.SHAP_table);
}

}  // namespace
