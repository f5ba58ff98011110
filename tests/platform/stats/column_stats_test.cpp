// The missing-aware statistics against numpy 1.24 and scipy 1.10 (tools/reference/column_stats_cases.py).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/stats/descriptive.hpp"
#include "platform/stats/quantiles.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;

namespace {

// Checks the statistics that skip missing values in two ways. The reference test walks the columns
// of a stored matrix and compares each result with the stored one through expect_same, which
// allows no tolerance. The edge tests use small hand-written vectors for ties, columns without a
// present value, levels out of range and strided input. The fixture is loaded once by columns().
const double nan_value = std::numeric_limits<double>::quiet_NaN();

const korva_test::Fixture& columns() {
    // A function-local static is loaded on the first call and shared by later ones, so a failing
    // load surfaces inside the test that asks for it and not at program start.
    static const korva_test::Fixture fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/stats/columns.txt");
    return fx;
}

// Equal, or both NaN.
void expect_same(double expected, double actual, const std::string& what) {
    // NaN compares unequal to itself, so EXPECT_EQ would fail even where both sides agree that
    // there is no value.
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << what << ": " << actual;
    else
        EXPECT_EQ(expected, actual) << what;
}

}  // namespace

// Sums follow numpy's pairwise order and the order statistics its interpolation, so every value is
// expected to the last bit (a sequential sum already misses on three of these columns).
TEST(ColumnStatsReference, EveryStatisticMatchesNumpyAndScipyExactly) {
    const auto& fx = columns();
    const Eigen::MatrixXd X = fx.matrix("X");
    // The two sets of levels use different scales: q runs up to 100 and qi up to 1.
    const Eigen::VectorXd q = fx.vector("percentile_q");
    const Eigen::VectorXd qi = fx.vector("quantile_q");
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        const std::string col = "column " + std::to_string(j);
        const Eigen::VectorXd x = X.col(j);
        expect_same(fx.vector("nanmedian")[j], stats::nanmedian(x), col + " median");
        expect_same(fx.vector("nanmean")[j], stats::nanmean(x), col + " mean");
        expect_same(fx.vector("nanstd")[j], stats::nanstd(x), col + " sd");
        // The second argument is the ddof, which makes the divisor n - 1 in place of n.
        expect_same(fx.vector("nanstd_ddof1")[j], stats::nanstd(x, 1), col + " sd ddof 1");
        expect_same(fx.vector("nanmin")[j], stats::nanmin(x), col + " min");
        expect_same(fx.vector("nanmax")[j], stats::nanmax(x), col + " max");
        expect_same(fx.vector("mode")[j], stats::mode(x), col + " mode");
        // Each column has its own result vector, found by its index in the key, and entry k
        // belongs to level q[k].
        const Eigen::VectorXd pct = fx.vector("percentile_col" + std::to_string(j));
        for (Eigen::Index k = 0; k < q.size(); ++k)
            expect_same(pct[k], stats::nanpercentile(x, q[k]), col + " percentile " + std::to_string(q[k]));
        const Eigen::VectorXd inv = fx.vector("inverted_cdf_col" + std::to_string(j));
        for (Eigen::Index k = 0; k < qi.size(); ++k)
            expect_same(inv[k], stats::nanquantile_inverted_cdf(x, qi[k]), col + " inverted cdf " + std::to_string(qi[k]));
    }
}

TEST(ColumnStatsEdges, ModeIsTheSmallestOfTheMostFrequent) {
    struct Case {
        const char* name;
        Eigen::VectorXd x;
        double mode;
    };
    // In the first case 1 is the smallest value but occurs once, while 2 and 3 occur twice, so 2
    // wins. In the second every count is 1 and the smallest value, -1, is the mode.
    const Case cases[] = {
        {"tie between 2 and 3, missing dropped", (Eigen::VectorXd(6) << 3, 1, 2, 2, 3, nan_value).finished(), 2.0},
        {"all distinct: the smallest", (Eigen::VectorXd(3) << 5, -1, 4).finished(), -1.0},
        {"one clear mode", (Eigen::VectorXd(5) << 7, 7, 7, -2, -2).finished(), 7.0},
    };
    for (const Case& c : cases) EXPECT_EQ(stats::mode(c.x), c.mode) << c.name;
}

TEST(ColumnStatsEdges, NoPresentValueGivesNaNOrTheReductionError) {
    const Eigen::VectorXd none = Eigen::VectorXd::Constant(3, nan_value);
    const Eigen::VectorXd empty(0);
    // A column of nothing but NaN and a column of length zero must behave alike, since neither has
    // a value left once the missing ones are dropped.
    for (const Eigen::VectorXd& x : {none, empty}) {
        EXPECT_TRUE(std::isnan(stats::nanmedian(x)));
        EXPECT_TRUE(std::isnan(stats::nanmean(x)));
        EXPECT_TRUE(std::isnan(stats::nanstd(x)));
        EXPECT_TRUE(std::isnan(stats::mode(x)));
        EXPECT_TRUE(std::isnan(stats::nanpercentile(x, 25)));
        EXPECT_TRUE(std::isnan(stats::nanquantile_inverted_cdf(x, 0.5)));
        // The try block is used because the message is checked as well as the type; ADD_FAILURE
        // covers the case where nothing is thrown.
        try {
            (void)stats::nanmin(x);
            ADD_FAILURE() << "nanmin of no value did not throw";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), "zero-size array to reduction operation minimum which has no identity");
        }
        EXPECT_THROW((void)stats::nanmax(x), ValueError);
    }
}

TEST(ColumnStatsEdges, QuantileLevelsOutsideTheirRangeAreRejected) {
    const Eigen::VectorXd x = Eigen::VectorXd::LinSpaced(5, 0, 4);
    EXPECT_THROW((void)stats::nanpercentile(x, 100.5), ValueError);
    EXPECT_THROW((void)stats::nanpercentile(x, -1), ValueError);
    EXPECT_THROW((void)stats::nanquantile_inverted_cdf(x, 1.5), ValueError);
    // NaN fails every ordered comparison, so a check of the form q < 0 || q > 100 would let it
    // through. A range check has to reject it as well.
    EXPECT_THROW((void)stats::nanpercentile(x, nan_value), ValueError);
}

// Rows of a row-major view reach the statistics through Eigen::Ref as well as contiguous columns.
TEST(ColumnStatsEdges, AcceptsMatrixRowsAndColumns) {
    // MatrixXd stores by column, so neighbours in a row lie two doubles apart and a transposed row
    // arrives with a stride, while a column is contiguous.
    Eigen::MatrixXd m(2, 4);
    // The values fill row by row: row 0 is 1, 2, 3, NaN and row 1 is 4, 4, 6, 8.
    m << 1, 2, 3, nan_value, 4, 4, 6, 8;
    EXPECT_EQ(stats::nanmedian(m.row(0).transpose()), 2.0);
    // (4 + 4 + 6 + 8) / 4 = 5.5.
    EXPECT_EQ(stats::nanmean(m.row(1).transpose()), 5.5);
    // Column 3 holds NaN and 8, so the maximum also shows that the missing value is skipped.
    EXPECT_EQ(stats::nanmax(m.col(3)), 8.0);
}
