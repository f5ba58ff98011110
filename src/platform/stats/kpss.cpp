// The KPSS test around a level as statsmodels 0.13's kpss(x, regression='c', nlags='auto'): sums of
// squares in numpy's pairwise order, the lag rule of Hobijn et al. and numpy's interp for the p-value.
#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/stats/stationarity.hpp"

namespace korva_free::stats {
namespace {

double sum_of_squares(const Eigen::VectorXd& v) {
    const Eigen::VectorXd squares = v.array().square();
    return linalg::pairwise_sum(squares.data(), squares.size());
}

// Σ_t r[t]·r[t - lag].
double lagged_product(const Eigen::VectorXd& r, Eigen::Index lag) {
    const Eigen::Index n = r.size();
    return lag >= n ? 0.0 : r.tail(n - lag).dot(r.head(n - lag));
}

// Python's int() of a lag count: NaN and infinity have no integer.
long truncated_lag(double value) {
    if (std::isnan(value)) throw ValueError("cannot convert float NaN to integer");
    if (std::isinf(value)) throw RuntimeError("cannot convert float infinity to integer");
    constexpr double largest = 1e18;  // beyond any series length; min(lags, n - 1) follows
    return static_cast<long>(std::trunc(std::min(value, largest)));
}

// The Bartlett window from the autocovariances up to int(n^(2/9)).
long automatic_lags(const Eigen::VectorXd& resid, Eigen::Index nobs) {
    const double n = static_cast<double>(nobs);
    const long covlags = truncated_lag(std::pow(n, 2.0 / 9.0));
    double s0 = sum_of_squares(resid) / n;
    double s1 = 0.0;
    for (long i = 1; i <= covlags; ++i) {
        double product = lagged_product(resid, i);
        product /= n / 2.0;
        s0 += product;
        s1 += static_cast<double>(i) * product;
    }
    const double ratio = s1 / s0;
    const double pwr = 1.0 / 3.0;
    const double gamma = 1.1447 * std::pow(ratio * ratio, pwr);
    return truncated_lag(gamma * std::pow(n, pwr));
}

// Newey-West long-run variance with Bartlett weights 1 - i/(lags + 1).
double long_run_variance(const Eigen::VectorXd& resid, Eigen::Index nobs, long lags) {
    double s = sum_of_squares(resid);
    for (long i = 1; i <= lags; ++i)
        s += 2 * lagged_product(resid, i) * (1.0 - (static_cast<double>(i) / (static_cast<double>(lags) + 1.0)));
    return s / static_cast<double>(nobs);
}

// numpy.interp on the table of Kwiatkowski et al. (critical values ascending, sizes descending),
// clamped at both ends.
double table_pvalue(double statistic) {
    constexpr double crit[] = {0.347, 0.463, 0.574, 0.739};
    constexpr double pvals[] = {0.10, 0.05, 0.025, 0.01};
    if (std::isnan(statistic)) return statistic;
    if (statistic < crit[0]) return pvals[0];
    if (statistic >= crit[3]) return pvals[3];
    int j = 0;
    while (statistic >= crit[j + 1]) ++j;
    if (crit[j] == statistic) return pvals[j];
    const double slope = (pvals[j + 1] - pvals[j]) / (crit[j + 1] - crit[j]);
    return slope * (statistic - crit[j]) + pvals[j];
}

}  // namespace

KpssResult kpss(const ConstVectorRef& x) {
    const Eigen::Index nobs = x.size();
    const double mean = linalg::pairwise_sum(x.data(), nobs, x.innerStride()) / static_cast<double>(nobs);
    const Eigen::VectorXd resid = x.array() - mean;
    const long lags = std::min(automatic_lags(resid, nobs), static_cast<long>(nobs) - 1);

    Eigen::VectorXd partial(nobs);
    double running = 0.0;
    for (Eigen::Index t = 0; t < nobs; ++t) partial[t] = running += resid[t];
    const double eta = sum_of_squares(partial) / static_cast<double>(nobs * nobs);
    const double statistic = eta / long_run_variance(resid, nobs, lags);
    return {statistic, table_pvalue(statistic), static_cast<int>(lags)};
}

}  // namespace korva_free::stats
