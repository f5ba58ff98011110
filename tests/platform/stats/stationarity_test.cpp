// The stationarity tests against statsmodels 0.13 (tools/reference/stationarity_cases.py): white
// noise, random walks, AR(1), trends, a large offset, an almost constant series, a series whose
// level column is constant (no constant term added) and samples down to n = 4.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "platform/stats/stationarity.hpp"
#include "support/fixture_reader.hpp"

using namespace korva_free;

namespace {

constexpr double relative_tolerance = 1e-8;

const korva_test::Fixture& reference() {
    static const korva_test::Fixture fx =
        korva_test::Fixture::load(std::string(KORVA_FIXTURE_DIR) + "/stats/stationarity.txt");
    return fx;
}

std::vector<std::string> series_names() {
    std::vector<std::string> names;
    for (const std::string& token : reference().tokens("series")) names.push_back(token);
    return names;
}

void expect_relative(double expected, double actual, const std::string& what) {
    if (expected == 0.0)
        EXPECT_EQ(actual, 0.0) << what;
    else
        EXPECT_NEAR(actual / expected, 1.0, relative_tolerance) << what << ": expected " << expected << ", got " << actual;
}

}  // namespace

TEST(StationarityReference, AdfMatchesStatsmodels) {
    const auto& fx = reference();
    for (const std::string& name : series_names()) {
        const stats::AdfResult r = stats::adfuller(fx.vector(name + "_x"));
        EXPECT_EQ(r.used_lag, fx.integer(name + "_adf_usedlag")) << name;
        EXPECT_EQ(r.nobs, fx.integer(name + "_adf_nobs")) << name;
        expect_relative(fx.number(name + "_adf_stat"), r.statistic, name + " statistic");
        expect_relative(fx.number(name + "_adf_pvalue"), r.pvalue, name + " p-value");
    }
}

TEST(StationarityReference, KpssMatchesStatsmodels) {
    const auto& fx = reference();
    for (const std::string& name : series_names()) {
        const stats::KpssResult r = stats::kpss(fx.vector(name + "_x"));
        EXPECT_EQ(r.lags, fx.integer(name + "_kpss_lags")) << name;
        expect_relative(fx.number(name + "_kpss_stat"), r.statistic, name + " statistic");
        expect_relative(fx.number(name + "_kpss_pvalue"), r.pvalue, name + " p-value");
    }
}

// Both ends of the table and the switch between its two polynomials, besides the body.
TEST(StationarityReference, MacKinnonPValueMatchesStatsmodels) {
    const Eigen::VectorXd tau = reference().vector("mackinnon_tau");
    const Eigen::VectorXd p = reference().vector("mackinnon_p");
    for (Eigen::Index i = 0; i < tau.size(); ++i) {
        std::ostringstream what;
        what.precision(17);
        what << "tau " << tau[i];
        if (p[i] == 0.0 || p[i] == 1.0)
            EXPECT_EQ(stats::mackinnon_pvalue(tau[i]), p[i]) << what.str();
        else
            EXPECT_NEAR(stats::mackinnon_pvalue(tau[i]) / p[i], 1.0, 1e-13) << what.str();
    }
}

// statsmodels' own outcomes at the edges: too short a sample and non-finite values are errors; a
// constant series has no ADF statistic, and no KPSS lag (its residuals vanish).
TEST(StationarityEdges, ShortConstantAndNonFiniteSeries) {
    const double nan_value = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Eigen::VectorXd three = (Eigen::VectorXd(3) << 1.0, 2.0, 0.5).finished();
    const Eigen::VectorXd constant = Eigen::VectorXd::Constant(40, 3.0);
    Eigen::VectorXd missing = Eigen::VectorXd::LinSpaced(30, 0.0, 1.0).array().sin();
    missing[10] = nan_value;
    Eigen::VectorXd infinite = missing;
    infinite[10] = inf;

    EXPECT_THROW(
        {
            try {
                stats::adfuller(three);
            } catch (const ValueError& e) {
                EXPECT_STREQ(e.what(), "sample size is too short to use selected regression component");
                throw;
            }
        },
        ValueError);
    EXPECT_THROW(stats::adfuller(Eigen::VectorXd()), ValueError);
    for (const Eigen::VectorXd& x : {missing, infinite}) {
        EXPECT_THROW(stats::adfuller(x), ValueError);
        EXPECT_THROW(stats::kpss(x), ValueError);
    }
    const stats::AdfResult adf = stats::adfuller(constant);
    EXPECT_TRUE(std::isnan(adf.statistic));
    EXPECT_TRUE(std::isnan(adf.pvalue));
    try {
        stats::kpss(constant);
        ADD_FAILURE() << "kpss of a constant series returned";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "cannot convert float NaN to integer");
    }
    EXPECT_THROW(stats::kpss(Eigen::VectorXd()), ValueError);
}

// The KPSS p-value is the table's interpolation, exact at its nodes and clamped outside.
TEST(StationarityEdges, KpssPValueStaysInTheTable) {
    const auto& fx = reference();
    for (const std::string& name : series_names()) {
        const double p = stats::kpss(fx.vector(name + "_x")).pvalue;
        EXPECT_GE(p, 0.01) << name;
        EXPECT_LE(p, 0.1) << name;
    }
}
