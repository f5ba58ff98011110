#include "platform/stats/ecdf.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "platform/linalg/linspace.hpp"

namespace korva_free::stats {

EmpiricalCdf::EmpiricalCdf(const ConstVectorRef& sample) : present_(present_values(sample)) {
    const Eigen::Index n = sample.size();
    if (n == 0) throw ValueError("empirical distribution of an empty sample");
    std::sort(present_.begin(), present_.end());
    const Eigen::VectorXd steps = linalg::linspace(1.0 / static_cast<double>(n), 1.0, n);
    levels_.reserve(static_cast<std::size_t>(n) + 1);
    levels_.push_back(0.0);
    levels_.insert(levels_.end(), steps.data(), steps.data() + n);
}

// statsmodels reads its levels at searchsorted(...) - 1, which wraps to the last level (1.0) at
// v = -inf from the left and ends past the present values for a NaN v; here the share below -inf is
// 0 and a NaN v has no share.
double EmpiricalCdf::left(double v) const {
    if (std::isnan(v)) return v;
    return levels_[static_cast<std::size_t>(std::lower_bound(present_.begin(), present_.end(), v) - present_.begin())];
}

double EmpiricalCdf::right(double v) const {
    if (std::isnan(v)) return v;
    return levels_[static_cast<std::size_t>(std::upper_bound(present_.begin(), present_.end(), v) - present_.begin())];
}

double percentileofscore(const ConstVectorRef& a, double score) {
    const Eigen::Index n = a.size();
    if (n == 0 || std::isnan(score) || a.array().isNaN().any()) return std::numeric_limits<double>::quiet_NaN();
    const auto below = (a.array() < score).count();
    const auto at_or_below = (a.array() <= score).count();
    return static_cast<double>(below + at_or_below) * (50.0 / static_cast<double>(n));
}

}  // namespace korva_free::stats
