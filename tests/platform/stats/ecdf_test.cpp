// Empirical distribution functions against statsmodels 0.13's ECDF and scipy 1.10's
// percentileofscore (tools/reference/ecdf_cases.py), to the last bit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/stats/ecdf.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;

namespace {

const double nan_value = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

const korva_test::Fixture& reference() {
    static const korva_test::Fixture fx = korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/stats/ecdf.txt");
    return fx;
}

// Equal to the last bit, or both NaN.
auto same_as(double expected) { return testing::NanSensitiveDoubleNear(expected, 0.0); }

}  // namespace

TEST(EcdfReference, BothSidesAndPercentileOfScoreMatchExactly) {
    const auto& fx = reference();
    for (const std::string& name : fx.tokens("samples")) {
        const Eigen::VectorXd sample = fx.vector(name + "_sample");
        const Eigen::VectorXd v = fx.vector(name + "_v");
        const stats::EmpiricalCdf ecdf(sample);
        for (Eigen::Index i = 0; i < v.size(); ++i) {
            const std::string what = name + " at " + std::to_string(v[i]);
            EXPECT_THAT(ecdf.left(v[i]), same_as(fx.vector(name + "_left")[i])) << what << " from the left";
            EXPECT_THAT(ecdf.right(v[i]), same_as(fx.vector(name + "_right")[i])) << what << " from the right";
            EXPECT_THAT(stats::percentileofscore(sample, v[i]), same_as(fx.vector(name + "_percentileofscore")[i]))
                << what << " percentileofscore";
        }
    }
}

// The mid-rank quantile of a value is the mean of both sides; with ten distinct values, the sixth
// value's is (0.5 + 0.6) / 2 on statsmodels' levels.
TEST(EcdfEdges, MidRankOnStatsmodelsLevels) {
    const Eigen::VectorXd ten = Eigen::VectorXd::LinSpaced(10, 0.0, 9.0);
    const stats::EmpiricalCdf ecdf(ten);
    EXPECT_EQ((ecdf.left(5.0) + ecdf.right(5.0)) / 2, (0.5 + 0.6) / 2);
    EXPECT_EQ(ecdf.right(2.0), 0.30000000000000004);  // numpy's linspace level, not 3/10
}

// statsmodels answers 1.0 from the left at -inf (its index wraps around) and an arbitrary level for
// a NaN value; here the share below -inf is 0 and a NaN value has no share.
TEST(EcdfEdges, MinusInfinityAndNaNValues) {
    const Eigen::VectorXd sample = (Eigen::VectorXd(4) << -inf, 1.0, 2.0, nan_value).finished();
    const stats::EmpiricalCdf ecdf(sample);
    EXPECT_EQ(ecdf.left(-inf), 0.0);
    EXPECT_EQ(ecdf.right(-inf), 0.25);
    EXPECT_EQ(ecdf.right(inf), 0.75);  // the NaN value counts in n but lies below no value
    EXPECT_TRUE(std::isnan(ecdf.left(nan_value)));
    EXPECT_TRUE(std::isnan(ecdf.right(nan_value)));
    EXPECT_THROW(stats::EmpiricalCdf(Eigen::VectorXd()), ValueError);
    EXPECT_TRUE(std::isnan(stats::percentileofscore(Eigen::VectorXd(), 1.0)));
    EXPECT_TRUE(std::isnan(stats::percentileofscore(Eigen::VectorXd::Ones(3), nan_value)));
}
