// Sarvo against the reference fixtures made by tools/reference/sarvo_cases.py (scikit-learn 1.2's
// enet_path, KFold and ElasticNetCV followed step by step).
#include <gtest/gtest.h>

#include "korva_free/sarvo.hpp"
#include "korva_free/warnings.hpp"
#include "support/fixture_reader.hpp"

namespace {

using korva_free::Sarvo;
using korva_free::SarvoOptions;
using korva_test::Fixture;

// Maps the param_ entries of a fixture to the constructor options. The tolerance may be absent,
// which leaves the choice to the estimator. The multiplier of the standard error is read as a
// whole number, so fractional values are not covered by these fixtures.
SarvoOptions options_of(const Fixture& fx) {
    SarvoOptions o;
    o.l1_ratio = fx.number("param_l1_ratio");
    o.relax = fx.boolean("param_relax");
    o.n_alphas = static_cast<int>(fx.integer("param_n_alphas"));
    o.cv_n_folds = static_cast<int>(fx.integer("param_cv_n_folds"));
    o.se_mult = static_cast<int>(fx.integer("param_se_mult"));
    o.tol = fx.optional_number("param_tol");
    o.TS = fx.boolean("param_TS");
    return o;
}

// Carries no state; it only ties the test to a path parameter, so each fixture file becomes a test
// of its own.
class SarvoReference : public ::testing::TestWithParam<std::filesystem::path> {};

TEST_P(SarvoReference, MatchesScikitLearnWalkthrough) {
    const Fixture fx = Fixture::load(GetParam());
    SCOPED_TRACE(fx.text("name"));
    korva_free::SilenceWarnings quiet({korva_free::WarningCategory::Convergence});
    Sarvo model(options_of(fx));
    model.fit(fx.matrix("X"), fx.vector("y"));

    // The fit may lower the fold count for small samples, so the value is read back from the model
    // and not from the options.
    EXPECT_EQ(model.cv_n_folds, fx.integer("expected_cv_n_folds"));
    if (model.relax) {
        // This must stop the test on failure, since the lines below dereference the optional.
        ASSERT_TRUE(model.lambda_star_idx_.has_value());
        EXPECT_EQ(*model.lambda_star_idx_, fx.integer("expected_lambda_star_idx"));
        // Theta is picked from the grid, not computed by the solver, so it can be compared
        // exactly, unlike the coefficients.
        EXPECT_EQ(*model.theta_star_, fx.number("expected_theta_star"));
        EXPECT_EQ(*model.n_thetas, fx.integer("expected_n_thetas"));
    } else {
        EXPECT_FALSE(model.lambda_star_idx_.has_value());
        EXPECT_FALSE(model.theta_star_.has_value());
    }
    const Eigen::VectorXd expected = fx.vector("expected_coef");
    // A size mismatch ends the test here, before the loop could index past the end of the shorter
    // vector.
    ASSERT_EQ(model.coef_->size(), expected.size());
    for (Eigen::Index j = 0; j < expected.size(); ++j) {
        EXPECT_NEAR((*model.coef_)(j), expected(j), 1e-6) << "coef " << j;
    }
    EXPECT_NEAR(*model.intercept_, fx.number("expected_intercept"), 1e-6);
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// fixture file stems must keep to that.
std::string case_name(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    return info.param.stem().string();
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SarvoReference, ::testing::ValuesIn(korva_test::fixture_files("sarvo", "sarvo_")),
                         case_name);

}  // namespace
