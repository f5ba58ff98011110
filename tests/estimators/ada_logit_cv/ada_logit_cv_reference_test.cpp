// AdaLogitCV end to end against the two-stage procedure followed step by step on scikit-learn 1.2
// (tools/reference/ada_logit_cv_cases.py), every logistic fit there solved to its optimum.
#include <gtest/gtest.h>

#include <cmath>

#include "estimators/ada_logit_cv/ada_logit_cv_detail.hpp"
#include "korva_free/ada_logit_cv.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;
using korva_test::Fixture;

namespace {

// Copies only the settings that the fixture names, so an absent key leaves the default in place.
// Without a gamma key, for example, the model searches over exponents, because the default is the
// text "cv".
AdaLogitCV configured(const Fixture& fx) {
    AdaLogitCV model;
    // The values are copied out before the local Eigen vector goes out of scope; the pointers into
    // it would not outlive this call.
    auto list = [&](const char* key) {
        const Eigen::VectorXd v = fx.vector(key);
        return std::vector<double>(v.data(), v.data() + v.size());
    };
    if (fx.has("l1_ratios_pilot")) model.l1_ratios_pilot = list("l1_ratios_pilot");
    if (fx.has("l1_ratios")) model.l1_ratios = list("l1_ratios");
    if (fx.has("gamma")) model.gamma = Number(static_cast<long>(fx.integer("gamma")));
    if (fx.has("Cs")) model.Cs = static_cast<int>(fx.integer("Cs"));
    if (fx.has("cv")) model.cv = static_cast<int>(fx.integer("cv"));
    if (fx.has("criterion")) model.criterion = fx.text("criterion");
    if (fx.has("scoring")) model.scoring = fx.text("scoring");
    if (fx.has("fast")) model.fast = fx.boolean("fast");
    if (fx.has("class_weight")) model.class_weight = ClassWeightSpec(fx.text("class_weight"));
    return model;
}

// Compares by linear index, which works for vectors too because they convert to matrices of one
// column. The shapes are asserted first, as a mismatch would make the index run past the smaller
// one. A failed ASSERT leaves only this helper, and the calling test goes on.
void expect_near(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected, double tol, const char* what) {
    ASSERT_EQ(actual.rows(), expected.rows()) << what;
    ASSERT_EQ(actual.cols(), expected.cols()) << what;
    for (Eigen::Index i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual(i), expected(i), tol) << what << " " << i;
}

}  // namespace

class AdaLogitCVReference : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(AdaLogitCVReference, FollowsTheTwoStageProcedure) {
    const Fixture fx = Fixture::load(GetParam());
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::VectorXd y = fx.vector("y");
    AdaLogitCV model = configured(fx);
    model.fit(X, y);

    // Fitting can rewrite the fold count on small samples, so the parameter is compared with the
    // value expected after the fit, not with the one that was set.
    EXPECT_EQ(std::get<int>(model.cv), fx.integer("cv_after"));
    EXPECT_EQ(*model.n_features_in_, X.cols());
    // The pilot's choice and the grids built from it.
    EXPECT_NEAR(model.stage1_->C_, fx.number("stage1_C"), 1e-14 * fx.number("stage1_C"));
    // The importances are recomputed from the pilot's coefficients, which tests that step apart
    // from the weights built on it.
    const Eigen::VectorXd importance = estimators::feature_importance(model.stage1_->coef_, int(model.classes_.size()));
    expect_near(importance, fx.vector("importance"), 1e-5, "importance");
    const Eigen::VectorXd grid = fx.vector("Cs_");
    ASSERT_EQ(model.Cs_.size(), static_cast<std::size_t>(grid.size()));
    // The tolerance is relative because the grid spans orders of magnitude: a value of 1000 may be
    // off by 1e-11. Grid values come from arithmetic and not from a solver, so they can be held
    // this tightly.
    for (Eigen::Index c = 0; c < grid.size(); ++c) EXPECT_NEAR(model.Cs_[std::size_t(c)], grid(c), 1e-14 * grid(c));
    // The selection, clear in every fixture.
    if (fx.has("criterion_gap")) {
        // A clear gap between the criteria means that small solver differences cannot change which
        // candidate wins; without it the exact comparisons below could fail by chance.
        EXPECT_GT(fx.number("criterion_gap"), 0.5);
    }
    ASSERT_TRUE(model.gamma_);
    // The exponent is picked from a list and not computed, so it has to match exactly.
    EXPECT_EQ(model.gamma_->as_double(), fx.number("gamma_"));
    // Whether the attribute is set is part of the expected result, since some paths through the
    // fit do not write it.
    EXPECT_EQ(model.C_.has_value(), fx.has("C_"));
    if (fx.has("C_")) {
        EXPECT_NEAR(*model.C_, fx.number("C_"), 1e-14 * fx.number("C_"));
    }
    EXPECT_EQ(model.l1_ratio_.has_value(), fx.has("l1_ratio_"));
    if (fx.has("l1_ratio_")) {
        EXPECT_EQ(*model.l1_ratio_, fx.number("l1_ratio_"));
    }
    // The final model on the caller's scale.
    expect_near(model.weights_, fx.vector("weights_"), 1e-5, "weights_");
    expect_near(model.coef_, fx.matrix("coef_"), 1e-4, "coef_");
    expect_near(model.intercept_, fx.vector("intercept_"), 1e-4, "intercept_");
    expect_near(model.predict_proba(X), fx.matrix("proba"), 1e-5, "predict_proba");

    // Prediction takes the unweighted features: the final model's scores are X coef_' + intercept_.
    Eigen::MatrixXd scores = X * model.coef_.transpose();
    // Adds each class's intercept to its score column, for all rows at once.
    scores.rowwise() += model.intercept_.transpose();
    expect_near(model.decision_function(X), scores, 1e-12, "decision_function");
    const Eigen::VectorXd predicted = model.predict(X);
    EXPECT_EQ(predicted, model.model_->predict(X));
    // The score is the share of rows whose predicted label equals the given one.
    EXPECT_DOUBLE_EQ(model.score(X, y), (predicted.array() == y.array()).cast<double>().mean());
}

// Makes one test per fixture file, named after the file without its extension. GoogleTest accepts
// only letters, digits and underscores in such names, so new fixture files must keep to them.
INSTANTIATE_TEST_SUITE_P(Fixtures, AdaLogitCVReference,
                         ::testing::ValuesIn(korva_test::fixture_files("ada_logit_cv", "fit_")),
                         [](const auto& info) { return info.param.stem().string(); });

TEST(AdaLogitCVFit, FixedExponentUsesTheImportancesUnscaled) {
    const Fixture fx = Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "ada_logit_cv" / "fit_binary_fixed_gamma.txt");
    AdaLogitCV model = configured(fx);  // gamma 1 and a criterion name that is never looked at
    model.fit(fx.matrix("X"), fx.vector("y"));
    // With exponent 1, scaling to unit root mean square would be the only thing that sets the
    // weights apart from the importances. Exact equality therefore shows that no scaling took
    // place. The 2 is the number of classes.
    EXPECT_EQ(model.weights_, estimators::feature_importance(model.stage1_->coef_, 2));
    EXPECT_FALSE(model.C_);  // not written outside fast mode with a fixed exponent
    EXPECT_TRUE(model.model_->cross_validated);
}
