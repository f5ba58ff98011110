// The distribution functions against scipy 1.10 and the exact values (50-digit mpmath) of
// tools/reference/distribution_cases.py. Every edge (NaN, infinities, non-positive degrees of
// freedom, the ends of the support) gives scipy's value exactly. Inside the support the result is
// within a tolerance of the exact value (1e-15 in the body; up to 1e-13 in far tails, where one ulp
// of the arguments already moves the value that much), and within 2e-13 of scipy's wherever scipy
// itself is within 1e-13 of the exact value: cephes errs by up to 4e-8 relative on some F rows
// (fractional or very large degrees of freedom).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "platform/distributions/distributions.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;

namespace {

const double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::numeric_limits<double>::quiet_NaN();

const korva_test::Fixture& reference() {
    static const korva_test::Fixture fx =
        korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/distributions/distributions.txt");
    return fx;
}

double relative_error(double actual, double expected) {
    // Values in the subnormal range carry few digits: compare them absolutely.
    return std::fabs(actual - expected) / std::max(std::fabs(expected), 1e-290);
}

// Checks one fixture table whose last two columns are scipy's value and the exact value.
template <class Function>
void check_table(const std::string& key, Function function, double exact_tolerance) {
    const Eigen::MatrixXd rows = reference().matrix(key);
    const Eigen::Index scipy_col = rows.cols() - 2, exact_col = rows.cols() - 1;
    for (Eigen::Index r = 0; r < rows.rows(); ++r) {
        const double actual = function(rows.row(r));
        const double scipy = rows(r, scipy_col), exact = rows(r, exact_col);
        std::string what = key + "(";
        for (Eigen::Index c = 0; c < scipy_col; ++c) what += (c ? ", " : "") + std::to_string(rows(r, c));
        what += ")";
        if (std::isnan(exact)) {
            if (std::isnan(scipy))
                EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
            else
                EXPECT_EQ(scipy, actual) << what;
            continue;
        }
        EXPECT_LE(relative_error(actual, exact), exact_tolerance) << what << ": exact " << exact << ", got " << actual;
        if (relative_error(scipy, exact) <= 1e-13) {
            EXPECT_LE(relative_error(actual, scipy), 2e-13) << what << ": scipy " << scipy << ", got " << actual;
        }
    }
}

}  // namespace

TEST(DistributionsReference, FCdfMatchesScipyAndTheExactValue) {
    check_table("f_cdf", [](const auto& row) { return distributions::f_cdf(row[0], row[1], row[2]); }, 1e-13);
}

TEST(DistributionsReference, TSurvivalMatchesScipyAndTheExactValue) {
    check_table("t_sf", [](const auto& row) { return distributions::t_sf(row[0], row[1]); }, 1e-13);
}

// In the far lower tail erfc(-x/sqrt 2) magnifies the rounding of x/sqrt 2 by about x^2: both Boost
// and cephes lose up to ~2e-13 there.
TEST(DistributionsReference, NormalCdfMatchesScipyAndTheExactValue) {
    check_table("normal_cdf", [](const auto& row) { return distributions::normal_cdf(row[0]); }, 5e-13);
}

// scipy's own arithmetic overflows when dfn·x passes the largest double and gives NaN; the true
// value, which these functions give, is 1.
TEST(DistributionsEdges, FCdfPastOverflowOfTheStatisticIsOne) {
    EXPECT_EQ(distributions::f_cdf(1e300, 1e10, 1e10), 1.0);
    EXPECT_EQ(distributions::f_cdf(std::numeric_limits<double>::max(), 3.0, 5.0), 1.0);
}

// One degree of freedom takes closed forms: Boost's incomplete beta for a = b = 1/2 loses ~1e-10
// relative near 0, which made 1 - F cdf(1e20; 1, 1) come out as 0.
TEST(DistributionsEdges, OneDegreeOfFreedomKeepsItsTails) {
    const double pi = 3.14159265358979323846;
    EXPECT_NEAR((1.0 - distributions::f_cdf(1e20, 1.0, 1.0)) / (2.0 / pi * std::atan(1e-10)), 1.0, 1e-5);
    EXPECT_NEAR(distributions::f_cdf(1e-20, 1.0, 1.0) / (2.0 / pi * 1e-10), 1.0, 1e-15);
    EXPECT_NEAR(distributions::t_sf(1e-12, 1.0) / (0.5 - 1e-12 / pi), 1.0, 1e-15);
    EXPECT_NEAR(distributions::t_sf(1e10, 1.0) / (1e-10 / pi), 1.0, 1e-15);
}

// The p-values the model reports: 1 - F cdf for an infinite statistic (zero residual) is 0, for a
// negative statistic 1, and two-sided t p-values stay within [0, 1].
TEST(DistributionsEdges, PValuesOfDegenerateFits) {
    EXPECT_EQ(1.0 - distributions::f_cdf(inf, 2.0, 10.0), 0.0);
    EXPECT_EQ(1.0 - distributions::f_cdf(-0.5, 2.0, 10.0), 1.0);
    EXPECT_TRUE(std::isnan(1.0 - distributions::f_cdf(nan_value, 2.0, 10.0)));
    EXPECT_EQ(2.0 * distributions::t_sf(std::fabs(0.0), 4.0), 1.0);
    EXPECT_EQ(2.0 * distributions::t_sf(std::fabs(-inf), 4.0), 0.0);
}
