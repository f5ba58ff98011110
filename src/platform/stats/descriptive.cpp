/*
 * Computes column statistics that skip NaN, along two routes. Mean and variance take a zero-filled
 * copy of full length plus a count of the present values, and base their divisor on that count,
 * not on the length. Minimum, maximum and mode take a compacted copy instead, because a filled-in
 * 0 could win there. Infinities are not treated as missing.
 */
#include "platform/stats/descriptive.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::stats {

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// numpy's missing-aware reductions replace NaN by 0 and keep the array's length, so the pairwise
// grouping (and with it the rounding) is that of the whole column.
std::vector<double> zero_filled(const ConstVectorRef& x, std::size_t& present) {
    std::vector<double> out(static_cast<std::size_t>(x.size()));
    present = 0;
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        const bool missing = std::isnan(x[i]);
        out[static_cast<std::size_t>(i)] = missing ? 0.0 : x[i];
        present += missing ? 0 : 1;
    }
    return out;
}

double sum_of(const std::vector<double>& values) {
    return linalg::pairwise_sum(values.data(), static_cast<Eigen::Index>(values.size()));
}

}  // namespace

std::vector<double> present_values(const ConstVectorRef& x) {
    std::vector<double> out;
    out.reserve(static_cast<std::size_t>(x.size()));
    for (Eigen::Index i = 0; i < x.size(); ++i)
        if (!std::isnan(x[i])) out.push_back(x[i]);
    return out;
}

double nanmean(const ConstVectorRef& x) {
    std::size_t present = 0;
    const std::vector<double> filled = zero_filled(x, present);
    if (present == 0) return nan_value;
    return sum_of(filled) / static_cast<double>(present);
}

double nanvar(const ConstVectorRef& x, int ddof) {
    std::size_t present = 0;
    std::vector<double> dev = zero_filled(x, present);
    const double dof = static_cast<double>(present) - static_cast<double>(ddof);
    // The count is tested on its own because a negative ddof would make dof positive even with no
    // present value.
    if (present == 0 || dof <= 0.0) return nan_value;
    const double avg = sum_of(dev) / static_cast<double>(present);
    for (Eigen::Index i = 0; i < x.size(); ++i) {
        double& d = dev[static_cast<std::size_t>(i)];
        // Missing entries are recognised from x, since in dev they are already 0 and would add
        // avg² to the sum. For {1, NaN, 3} avg is 4 / 2 = 2 and dev becomes {1, 0, 1}, giving 1
        // with ddof 0 and 2 with ddof 1.
        d = std::isnan(x[i]) ? 0.0 : (d - avg) * (d - avg);
    }
    return sum_of(dev) / dof;
}

double nanstd(const ConstVectorRef& x, int ddof) { return std::sqrt(nanvar(x, ddof)); }

double nanmin(const ConstVectorRef& x) {
    const std::vector<double> v = present_values(x);
    // min_element on an empty range returns end(), which must not be dereferenced.
    if (v.empty()) throw ValueError("zero-size array to reduction operation minimum which has no identity");
    return *std::min_element(v.begin(), v.end());
}

double nanmax(const ConstVectorRef& x) {
    const std::vector<double> v = present_values(x);
    if (v.empty()) throw ValueError("zero-size array to reduction operation maximum which has no identity");
    return *std::max_element(v.begin(), v.end());
}

double mode(const ConstVectorRef& x) {
    std::vector<double> v = present_values(x);
    if (v.empty()) return nan_value;
    // The ordering is valid only because NaN values are already gone.
    std::sort(v.begin(), v.end());
    // Runs of equal values in ascending order: the first longest run holds the smallest mode.
    double best = v[0];
    std::size_t best_count = 0;
    for (std::size_t start = 0; start < v.size();) {
        std::size_t end = start;
        while (end < v.size() && v[end] == v[start]) ++end;
        // Strictly greater, so a later run of equal length does not replace the smaller value: {3,
        // 1, 3, 1} gives 1.
        if (end - start > best_count) {
            best = v[start];
            best_count = end - start;
        }
        start = end;
    }
    return best;
}

}  // namespace korva_free::stats
