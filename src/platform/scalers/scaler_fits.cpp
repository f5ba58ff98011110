#include "platform/scalers/scaler_fits.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/stats/quantiles.hpp"

namespace korva_free::scalers {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// scikit-learn's `_is_constant_feature`: a variance within the error bound of the two-pass algorithm.
bool is_constant_feature(double var, double mean, double n) {
    const double upper_bound = n * eps * var + (n * mean * eps) * (n * mean * eps);
    return var <= upper_bound;
}

}  // namespace

double handle_zero_spread(double spread) { return spread < 10.0 * eps ? 1.0 : spread; }

// Fitted for every leaf, every node a fold tree is pruned back to and every root model: the three order
// statistics are selected rather than sorted for.
CenterSpread robust_column(const Eigen::Ref<const Eigen::VectorXd>& x) {
    stats::OrderStatistics s(stats::present_values(x));
    const double iqr = s.percentile(75.0) - s.percentile(25.0);
    return {s.median(), handle_zero_spread(iqr)};
}

struct Moments {
    double mean = nan_value, var = nan_value, n = 0.0;
};

// The corrected two-pass mean and variance of `_incremental_mean_and_var`, summed in row order as
// numpy reduces a row-major matrix over its rows, of x / unit. The unit is a power of two, so the
// division is exact; 1 leaves the values as they are.
Moments moments_in(const Eigen::Ref<const Eigen::VectorXd>& x, double unit) {
    Moments m;
    double sum = 0.0;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i])) continue;
        sum += x[i] / unit;
        m.n += 1.0;
    }
    if (m.n == 0.0) return m;
    m.mean = sum / m.n;
    double correction = 0.0;
    double squares = 0.0;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i])) continue;
        const double d = x[i] / unit - m.mean;
        correction += d;
        squares += d * d;
    }
    m.var = (squares - correction * correction / m.n) / m.n;
    return m;
}

// Squares of values beyond about 1e154 overflow; such a column is measured in a unit of its own size,
// and its centre and spread scale back exactly.
CenterSpread standard_column(const Eigen::Ref<const Eigen::VectorXd>& x) {
    Moments m = moments_in(x, 1.0);
    if (m.n == 0.0) return {nan_value, nan_value};
    double unit = 1.0;
    if (!std::isfinite(m.mean) || !std::isfinite(m.var)) {
        double largest = 0.0;
        for (Eigen::Index i = 0; i < x.size(); ++i)
            if (std::isfinite(x[i])) largest = std::max(largest, std::fabs(x[i]));
        if (largest > 0.0) {
            unit = std::ldexp(1.0, std::ilogb(largest));
            m = moments_in(x, unit);
        }
    }
    return {m.mean * unit, is_constant_feature(m.var, m.mean, m.n) ? 1.0 : std::sqrt(m.var) * unit};
}

// Maps [min, max] onto [-1, 1]: 2·(x - min)/R - 1 = (x - (min + R/2)) / (R/2).
CenterSpread minmax_column(const Eigen::Ref<const Eigen::VectorXd>& x) {
    const std::vector<double> v = stats::present_values(x);
    if (v.empty()) return {nan_value, nan_value};
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    const double range = handle_zero_spread(*hi - *lo);
    return {*lo + range / 2.0, range / 2.0};
}

CenterSpread fit_column(ScalerKind kind, const Eigen::Ref<const Eigen::VectorXd>& x) {
    switch (kind) {
        case ScalerKind::robust: return robust_column(x);
        case ScalerKind::standard: return standard_column(x);
        case ScalerKind::minmax: return minmax_column(x);
    }
    return robust_column(x);
}

}  // namespace korva_free::scalers
