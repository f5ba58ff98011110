// Systemic importance: the standardised state and the propagated scores against a numpy/pandas
// restatement (with and without missing values), the tolerance of the permutation null, the cache
// of the standardised state, its argument checks and the cases where nothing can propagate.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "importance/importance_test_support.hpp"
#include "importance/standardization.hpp"
#include "korva_free/errors.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace {

using korva_free::FeatureImportance;
using korva_test::expect_close;
// Builds models on fixture or random data with a predictor that reads one column, then checks how
// importance spreads to correlated columns. A systemic call needs a prior fit; it leaves τ, the
// correlations, the mask and the raw scores on the object, where the tests read them, so each
// check refers to the latest call. Tests that compare printed text use the free function with
// their own stream, while the others call the member. The tolerance function is also checked
// alone, on lists of null values.
constexpr double inf = std::numeric_limits<double>::infinity();

// The output depends on the second column alone, so the direct importance of x0 and x2 is exactly
// 0 and whatever share they gain must come from propagation. The matrix needs at least two
// columns.
Eigen::VectorXd reads_x1(const Eigen::MatrixXd& X) { return X.col(1); }

TEST(SystemicImportance, PropagatesThroughCorrelatedFeaturesAsTheReference) {
    const auto fx = korva_test::importance_fixture("systemic.txt");
    for (const std::string name : {"full", "missing"}) {
        const Eigen::MatrixXd X = fx.matrix(name + "_X");
        FeatureImportance fi;
        fi.fit(reads_x1, X, std::nullopt);
        const Eigen::VectorXd direct = fi.direct_importance();
        EXPECT_EQ(direct(0), 0.0) << name;
        EXPECT_EQ(direct(2), 0.0) << name;

        // With τ given, no permutation null is needed, so this part checks the propagation apart
        // from the random draws.
        const Eigen::VectorXd shares = fi.systemic_importance({.tau = 0.5});
        EXPECT_GT(shares(0), 0.25) << name;  // x0 moves x1 through their correlation
        EXPECT_EQ(shares(2), 0.0) << name;   // x2 correlates with neither
        EXPECT_NEAR(shares.sum(), 1.0, 1e-15) << name;
        EXPECT_TRUE(fi.has_active_propagation && fi.standardized) << name;
        expect_close(fx.vector(name + "_mu"), *fi.mu_, 1e-13, name + " mu");
        expect_close(fx.vector(name + "_sigma"), *fi.sigma_, 1e-13, name + " sigma");
        expect_close(fx.matrix(name + "_corr"), *fi.corr_, 1e-12, name + " corr");
        // The returned shares are normalised to sum to 1, while scores_systemic_ keeps the raw
        // scores, hence the comparison with the raw reference.
        expect_close(fx.vector(name + "_raw_tau0p5"), fi.scores_systemic_, 1e-12, name + " raw, tau 0.5");

        // τ from the permutation null (numpy's RandomState(123), one permutation per column in order).
        fi.systemic_importance({.normalize = false});
        // The previous call passed τ = 0.5 and this one leaves it out, so the flag must be reset
        // and corr_tol_ replaced by the null value.
        EXPECT_FALSE(fi.tau_user_defined);
        // A tolerance this tight holds only if the permutations are drawn in the same order as in
        // the reference; another order would give another τ.
        EXPECT_NEAR(*fi.corr_tol_, fx.number(name + "_tau_null"), 1e-14) << name;
        expect_close(fx.vector(name + "_raw_null"), fi.scores_systemic_, 1e-12, name + " raw, null tau");
        expect_close(fx.vector(name + "_colors_null"), *fi.colors_toPlot, 1e-12, name + " colours, null tau");
    }
}

TEST(SystemicImportance, MaskedCorrelationsKeepWhatReachesTau) {
    const auto fx = korva_test::importance_fixture("systemic.txt");
    FeatureImportance fi;
    fi.fit(reads_x1, fx.matrix("full_X"), std::nullopt);
    const double rho = std::abs(fx.matrix("full_corr")(0, 1));
    fi.systemic_importance({.tau = rho});  // a correlation equal to τ is kept in the mask
    // The two comparisons with τ differ: the mask keeps |ρ| >= τ, whereas propagation asks for |ρ|
    // > τ. Setting τ to the correlation itself is the one case that tells them apart.
    EXPECT_DOUBLE_EQ((*fi.corr_masked_)(0, 1), rho);
    EXPECT_EQ((*fi.corr_masked_)(0, 2), 0.0);
    // A column correlates perfectly with itself, which would pass this τ, so the diagonal has to
    // be cleared separately.
    EXPECT_EQ(fi.corr_masked_->diagonal(), Eigen::Vector3d::Zero());
    // ... but propagation needs |ρ| strictly above τ, so nothing moves x1 but itself.
    EXPECT_EQ(fi.scores_systemic_(0), 0.0);
}

TEST(SystemicImportance, StandardisedStateIsReusedForARepeatedTau) {
    const auto fx = korva_test::importance_fixture("systemic.txt");
    // Verbose output is what makes the reuse visible: the τ line is printed when the state is
    // computed for a given τ, not when it is reused.
    FeatureImportance fi({.verbose = true});
    fi.fit(reads_x1, fx.matrix("full_X"), std::nullopt);
    {
        std::ostringstream out;
        korva_free::importance::systemic_importance(fi, {.tau = 0.3}, out);
        korva_free::importance::systemic_importance(fi, {.tau = 0.3}, out);
        EXPECT_EQ(out.str(), "User-defined correlation tolerance τ = 0.3000\n");
    }
    {
        std::ostringstream out;
        // Without a given τ the tolerance is derived anew on each call, so the line appears twice,
        // unlike the case above.
        const Eigen::VectorXd a = korva_free::importance::systemic_importance(fi, {}, out);
        const Eigen::VectorXd b = korva_free::importance::systemic_importance(fi, {}, out);
        EXPECT_EQ(a, b);  // the seeded null gives the same τ every time
        const std::string line = "Correlation tolerance τ = " + korva_free::pyfmt::format(*fi.corr_tol_, ".4f") +
                                 " (quantile=0.95)\n";
        EXPECT_EQ(out.str(), line + line);
    }
    // Direct importance afterwards perturbs the standardised state and gives the same scores.
    FeatureImportance plain;
    plain.fit(reads_x1, fx.matrix("full_X"), std::nullopt);
    // The comparison allows for rounding, because one object perturbs standardised values and the
    // other the original ones.
    expect_close(plain.direct_importance(), fi.direct_importance(), 1e-12, "direct after systemic");
}

TEST(SystemicImportance, NothingPropagatesWithoutACorrelationAboveTau) {
    const auto fx = korva_test::importance_fixture("systemic.txt");
    FeatureImportance fi;
    fi.fit(reads_x1, fx.matrix("full_X"), std::nullopt);
    const Eigen::VectorXd direct = fi.direct_importance();
    std::ostringstream out;
    // No |ρ| can exceed 1, so τ = 1.5 rules out propagation whatever the data.
    const Eigen::VectorXd systemic =
        korva_free::importance::systemic_importance(fi, {.tau = 1.5, .plot_heatmap = true}, out);
    EXPECT_FALSE(fi.has_active_propagation);
    EXPECT_FALSE(fi.standardized);
    // When nothing propagates, the working matrix stays the original data instead of a
    // standardised copy, which is why the scores can equal the direct ones exactly.
    EXPECT_EQ(fi.Z_, fi.X_full_);
    EXPECT_EQ(systemic, direct);
    EXPECT_EQ(out.str(), "ℹ️ No correlations exceeded the threshold; skipping heatmap.\n");
}

TEST(SystemicImportance, ArgumentChecks) {
    FeatureImportance fi;
    fi.fit(reads_x1, Eigen::MatrixXd::Random(20, 3), std::nullopt);
    struct Case {
        const char* name;
        korva_free::SystemicImportanceOptions options;
        const char* message;  // nullptr: accepted
    };
    // Both ends of [0,1] are valid. NaN needs care, since the test q < 0 || q > 1 is false for it
    // and would let it through. The case with two bad arguments fixes the order of the checks: the
    // metric is reported first.
    const Case cases[] = {
        {"quantile_above_one", {.corr_quantile = 1.01}, "corr_quantile must be in [0,1]"},
        {"quantile_below_zero", {.corr_quantile = -0.01}, "corr_quantile must be in [0,1]"},
        {"quantile_nan", {.corr_quantile = std::nan("")}, "corr_quantile must be in [0,1]"},
        {"metric_checked_first", {.metric = "mad", .corr_quantile = 2.0}, "metric must be one of {mae, mse, rmse}"},
        {"quantile_zero", {.corr_quantile = 0.0}, nullptr},
        {"quantile_one", {.corr_quantile = 1.0}, nullptr},
        {"metric_upper_case", {.metric = "RMSE"}, nullptr},
    };
    for (const Case& c : cases) {
        if (!c.message) {
            EXPECT_NO_THROW(fi.systemic_importance(c.options)) << c.name;
            continue;
        }
        try {
            fi.systemic_importance(c.options);
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const korva_free::ValueError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
    FeatureImportance unfitted;
    EXPECT_THROW(unfitted.systemic_importance(), korva_free::AttributeError);
}

TEST(SystemicImportance, RefusesWhatHasNoCorrelations) {
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(20, 2);
    FeatureImportance no_method({.corr_method = std::nullopt});
    no_method.fit(reads_x1, X, std::nullopt);
    EXPECT_THROW(no_method.systemic_importance(), korva_free::ValueError);

    std::vector<korva_free::Column> columns{korva_free::Column::real("a", Eigen::VectorXd(X.col(0))),
                                            korva_free::Column::text("b", std::vector<std::string>(20, "u"))};
    FeatureImportance text;
    // Fitting accepts the mixed table, and the model reads only the numeric column. The fit stands
    // outside the try block, so an error from it cannot pass for the expected refusal.
    text.fit([](const Eigen::MatrixXd& M) -> Eigen::VectorXd { return M.col(0); }, korva_free::Table(columns),
             std::nullopt);
    try {
        text.systemic_importance();
        FAIL() << "no error";
    } catch (const korva_free::ValueError& e) {
        EXPECT_STREQ(e.what(),
                     "Because SVI relies on correlations, all features must be numeric or have a numeric encoding "
                     "Consider ordinal encoding (if there is a meaningful order), one-hot encoding or "
                     "target-encoding.");
    }
}

TEST(SystemicImportance, OneUsedFeatureHasAnInfiniteTolerance) {
    FeatureImportance fi;
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(30, 3);
    fi.fit(reads_x1, X, std::nullopt, {.prescreen = true});
    // Prescreening drops the two columns the model ignores. The checks below assume a single used
    // feature, so the test stops here if that fails.
    ASSERT_EQ(fi.feature_names_used_, (std::vector<std::string>{"x1"}));
    const Eigen::VectorXd shares = fi.systemic_importance();
    // One feature forms no pair, so there are no null correlations to take a quantile of.
    EXPECT_EQ(*fi.corr_tol_, inf);
    EXPECT_FALSE(fi.has_active_propagation);
    // Shares cover all the fitted columns in their original order, with 0 for the dropped ones.
    EXPECT_EQ(shares, Eigen::Vector3d(0.0, 1.0, 0.0));
}

// This quantile is one of the given values and is not interpolated, so exact equality is right.
// For the values 1, 2, 3, 4 and q = 0.5 it is 2, not 2.5.
TEST(CorrelationTolerance, InvertedCdfQuantileOfTheDefinedNullValues) {
    const auto fx = korva_test::importance_fixture("quantiles.txt");
    const Eigen::VectorXd q = fx.vector("q");
    for (int m = 1; m <= 60; ++m) {
        const Eigen::VectorXd values = fx.vector("values" + std::to_string(m));
        const Eigen::VectorXd expected = fx.vector("quantiles" + std::to_string(m));
        for (Eigen::Index k = 0; k < q.size(); ++k) {
            const double got = korva_free::importance::correlation_tolerance(values, q(k));
            // The reference marks a missing quantile with NaN, but the function returns infinity.
            // A comparison with NaN is false, whereas infinity works as an ordinary threshold that
            // no |ρ| exceeds.
            if (std::isnan(expected(k))) EXPECT_EQ(got, inf) << "m = " << m;  // no defined value: nothing propagates
            else EXPECT_EQ(got, expected(k)) << "m = " << m << ", q = " << q(k);
        }
    }
    EXPECT_EQ(korva_free::importance::correlation_tolerance(Eigen::VectorXd(0), 0.95), inf);
}

}  // namespace
