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

CenterSpread robust_column(const Eigen::Ref<const Eigen::VectorXd>& x) {
    std::vector<double> s = stats::present_values(x);
    std::sort(s.begin(), s.end());
    const double iqr = stats::sorted_percentile(s, 75.0) - stats::sorted_percentile(s, 25.0);
    return {stats::sorted_median(s), handle_zero_spread(iqr)};
}

// The corrected two-pass mean and variance of `_incremental_mean_and_var`, summed in row order as
// numpy reduces a row-major matrix over its rows.
CenterSpread standard_column(const Eigen::Ref<const Eigen::VectorXd>& x) {
    double sum = 0.0;
    double n = 0.0;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i])) continue;
        sum += x[i];
        n += 1.0;
    }
    if (n == 0.0) return {nan_value, nan_value};
    const double mean = sum / n;
    double correction = 0.0;
    double squares = 0.0;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i])) continue;
        const double d = x[i] - mean;
        correction += d;
        squares += d * d;
    }
    const double var = (squares - correction * correction / n) / n;
    return {mean, is_constant_feature(var, mean, n) ? 1.0 : std::sqrt(var)};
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
