// Standard errors, t values and p-values of a leaf model against statsmodels and numpy
// (tools/reference/coef_table_cases.py), the significance codes at their boundaries and the edge
// designs: a zero slope, a zero intercept, n = p + 1, a duplicated column, a singular R.
#include "reports/coef_statistics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"

namespace {

using korva_free::reports::coef_statistics;
using korva_free::reports::significance_code;

// Compares the standard errors, t values and p-values of a leaf model with stored reference
// results, then pins the edge cases by hand. Each call takes the design matrix without an
// intercept column, the coefficients with the intercept first, and the sum of squared errors. A
// matrix with p columns therefore needs p + 1 coefficients, and slope j sits at index j + 1.
constexpr double kInf = std::numeric_limits<double>::infinity();

void expect_close(const Eigen::VectorXd& actual, const Eigen::VectorXd& expected, const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (Eigen::Index j = 0; j < actual.size(); ++j) {
        // Infinity minus infinity is NaN, which is within no tolerance, so infinite values are
        // compared for equality, sign included.
        if (std::isinf(expected(j))) {
            EXPECT_EQ(actual(j), expected(j)) << what << " [" << j << "]";
            continue;
        }
        // The tolerance is relative above 1 and absolute below: an expected 2000 allows 2e-6, an
        // expected 0.01 allows 1e-9.
        EXPECT_NEAR(actual(j), expected(j), 1e-9 * std::max(1.0, std::fabs(expected(j)))) << what << " [" << j << "]";
    }
}

class CoefStatisticsReference : public ::testing::TestWithParam<const char*> {};

TEST_P(CoefStatisticsReference, MatchesTheReference) {
    // One fixture file holds all the cases; the parameter is the suffix of their keys, as in X_ols
    // and betas_ols.
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/reports/coef_statistics.txt");
    const std::string c = GetParam();
    const auto s = coef_statistics(fx.matrix("X_" + c), fx.vector("betas_" + c), fx.number("SSE_" + c));
    EXPECT_EQ(s.dof, fx.integer("dof_" + c));
    expect_close(s.std_error, fx.vector("se_" + c), c + " SE");
    expect_close(s.t_value, fx.vector("t_" + c), c + " t");
    expect_close(s.p_value, fx.vector("p_" + c), c + " p");
}

INSTANTIATE_TEST_SUITE_P(Cases, CoefStatisticsReference,
                         ::testing::Values("ols", "zero_slope", "zero_intercept", "n_p_plus_1", "zero_diagonal"));

TEST(CoefStatistics, ZeroSlopeHasInfiniteErrorZeroTAndPOne) {
    const auto fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/reports/coef_statistics.txt");
    const auto s = coef_statistics(fx.matrix("X_zero_slope"), fx.vector("betas_zero_slope"), fx.number("SSE_zero_slope"));
    EXPECT_EQ(s.std_error(2), kInf);
    EXPECT_EQ(s.t_value(2), 0.0);
    EXPECT_EQ(s.p_value(2), 1.0);
    EXPECT_EQ(s.significance[2], " ");
}

TEST(CoefStatistics, DuplicatedColumnGivesFiniteErrors) {
    Eigen::MatrixXd X(10, 3);
    for (int i = 0; i < 10; ++i) {
        X(i, 0) = std::sin(1.3 * i) * 2.7;
        X(i, 1) = std::cos(0.7 * i) + 0.1 * i;
        // Column 2 repeats column 0, so the design has rank 2 plus the intercept and its
        // cross-product matrix has no inverse in exact arithmetic. The errors must still be
        // finite, and the duplicate counts in the degrees of freedom: 10 - 3 - 1 = 6.
        X(i, 2) = X(i, 0);
    }
    Eigen::VectorXd betas(4);
    betas << 1.0, 0.5, -0.25, 0.5;
    const auto s = coef_statistics(X, betas, 4.0);
    for (Eigen::Index j = 0; j < 4; ++j) EXPECT_TRUE(std::isfinite(s.std_error(j))) << j;
    EXPECT_EQ(s.dof, 6);
}

TEST(CoefStatistics, PerfectFitGivesZeroErrorsZeroTAndPOne) {
    Eigen::MatrixXd X(5, 1);
    X << 1, 2, 3, 4, 6;
    Eigen::VectorXd betas(2);
    betas << 0.5, 2.0;
    // An error sum of 0 makes the standard errors 0; t is then defined as 0 instead of the
    // infinite quotient 2.0 / 0.
    const auto s = coef_statistics(X, betas, 0.0);
    for (Eigen::Index j = 0; j < 2; ++j) {
        EXPECT_EQ(s.std_error(j), 0.0);
        EXPECT_EQ(s.t_value(j), 0.0);
        EXPECT_EQ(s.p_value(j), 1.0);
    }
}

TEST(CoefStatistics, AllZeroCoefficientsHaveNoDesign) {
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(6, 2);
    const auto s = coef_statistics(X, Eigen::VectorXd::Zero(3), 1.0);
    // Zero slopes use up no degree of freedom: 6 rows less 1 for the intercept leave 5, not 6 - 2
    // - 1 = 3.
    EXPECT_EQ(s.dof, 5);
    for (Eigen::Index j = 0; j < 3; ++j) {
        EXPECT_EQ(s.std_error(j), kInf);
        EXPECT_EQ(s.p_value(j), 1.0);
    }
}

TEST(CoefStatistics, MismatchedSizesAreValueErrors) {
    // Two columns need three coefficients, and only two are given.
    EXPECT_THROW(coef_statistics(Eigen::MatrixXd::Ones(5, 2), Eigen::VectorXd::Ones(2), 1.0), korva_free::ValueError);
}

TEST(SignificanceCode, BoundariesFallIntoTheWeakerCode) {
    struct Case {
        double p;
        const char* code;
    };
    // nextafter towards 0 gives the largest double below each limit, so the pairs show that the
    // limits are exclusive: just under 0.05 is "*", 0.05 itself is ".". NaN gets the blank code.
    const Case cases[] = {
        {0.0, "***"},  {std::nextafter(0.001, 0.0), "***"}, {0.001, "**"}, {std::nextafter(0.01, 0.0), "**"},
        {0.01, "*"},   {std::nextafter(0.05, 0.0), "*"},     {0.05, "."},   {std::nextafter(0.1, 0.0), "."},
        {0.1, " "},    {0.5, " "},                            {1.0, " "},   {std::numeric_limits<double>::quiet_NaN(), " "},
    };
    for (const Case& c : cases) EXPECT_EQ(significance_code(c.p), c.code) << c.p;
}

}  // namespace
