#include "platform/stats/quantiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "korva_free/errors.hpp"

namespace korva_free::stats {

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// numpy's interpolation a + (b - a)·t, taken from the upper end when t >= 0.5 so that it is exact at
// both ends.
double lerp(double a, double b, double t) {
    const double diff = b - a;
    return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t;
}

// The median of n values from their order statistics, `at(k)` being the k-th smallest.
template <class At>
double median_of(std::size_t n, At&& at) {
    if (n == 0) return nan_value;
    const std::size_t half = n / 2;
    if (n % 2 == 1) return at(half);
    const double below = at(half - 1);
    return (below + at(half)) / 2.0;
}

// The linear percentile q of n values: the interpolation between the order statistics on both sides
// of the virtual index (n - 1)·q/100, or the largest value from that index on.
template <class At>
double percentile_of(std::size_t n, double q, At&& at) {
    if (n == 0) return nan_value;
    const double virtual_index = static_cast<double>(n - 1) * (q / 100.0);
    if (virtual_index >= static_cast<double>(n - 1)) return at(n - 1);
    const double previous = std::floor(virtual_index);
    const auto lo = static_cast<std::size_t>(previous);
    const double below = at(lo);
    return lerp(below, at(lo + 1), virtual_index - previous);
}

// Moves the values of [first, last) below `pivot` (or not above it) to its front and returns where
// they end: each step swaps without looking at the value, which only decides whether the front grows.
template <bool OrEqual>
double* partition_below(double* first, double* last, double pivot) {
    double* front = first;
    for (double* it = first; it < last; ++it) {
        const double v = *it;
        *it = *front;
        *front = v;
        front += (OrEqual ? v <= pivot : v < pivot) ? 1 : 0;
    }
    return front;
}

}  // namespace

// Quickselect on median-of-three pivots with partitions that do not branch on the values, as random
// values mispredict half the branches of one that does; each round splits off the pivot's equals too,
// so ties cannot stall it. A stretch the pivots fail to shrink in
// a few dozen rounds is left to std::nth_element.
void select(double* first, double* kth, double* last) {
    for (int round = 0; last - first > 16; ++round) {
        if (round == 64) break;
        const double a = *first, b = first[(last - first) / 2], c = *(last - 1);
        const double pivot = std::max(std::min(a, b), std::min(std::max(a, b), c));
        double* const below = partition_below<false>(first, last, pivot);
        if (kth < below) {
            last = below;
            continue;
        }
        // The rest holds no value below the pivot: those not above it are its equals.
        double* const equal = partition_below<true>(below, last, pivot);
        if (kth < equal) return;
        first = equal;
    }
    std::nth_element(first, kth, last);
}

double sorted_median(const std::vector<double>& s) {
    return median_of(s.size(), [&](std::size_t k) { return s[k]; });
}

double sorted_percentile(const std::vector<double>& s, double q) {
    return percentile_of(s.size(), q, [&](std::size_t k) { return s[k]; });
}

OrderStatistics::OrderStatistics(std::vector<double> values) : values_(std::move(values)) {
    bool negative_zero = false, positive_zero = false;
    for (const double v : values_) {
        if (v != 0.0) continue;
        (std::signbit(v) ? negative_zero : positive_zero) = true;
    }
    if (negative_zero && positive_zero) {
        std::sort(values_.begin(), values_.end());
        sorted_ = true;
    }
}

double OrderStatistics::order_statistic(std::size_t k) {
    if (sorted_) return values_[k];
    // The values strictly between two placed positions are exactly those that rank between them, so
    // selecting within that stretch puts position k in place without disturbing the others.
    const auto above = std::lower_bound(placed_.begin(), placed_.end(), k);
    if (above != placed_.end() && *above == k) return values_[k];
    const std::size_t first = above == placed_.begin() ? 0 : *std::prev(above) + 1;
    const std::size_t last = above == placed_.end() ? values_.size() : *above;
    double* const data = values_.data();
    select(data + first, data + k, data + last);
    placed_.insert(above, k);
    return values_[k];
}

double OrderStatistics::median() {
    return median_of(values_.size(), [&](std::size_t k) { return order_statistic(k); });
}

double OrderStatistics::percentile(double q) {
    return percentile_of(values_.size(), q, [&](std::size_t k) { return order_statistic(k); });
}

double nanmedian(const ConstVectorRef& x) { return OrderStatistics(present_values(x)).median(); }

double nanpercentile(const ConstVectorRef& x, double q) {
    if (!(q >= 0.0 && q <= 100.0)) throw ValueError("Percentiles must be in the range [0, 100]");
    return OrderStatistics(present_values(x)).percentile(q);
}

double nanquantile_inverted_cdf(const ConstVectorRef& x, double q) {
    if (!(q >= 0.0 && q <= 1.0)) throw ValueError("Quantiles must be in the range [0, 1]");
    OrderStatistics s(present_values(x));
    if (s.size() == 0) return nan_value;
    // The smallest order statistic whose empirical distribution reaches q.
    const double index = static_cast<double>(s.size()) * q - 1.0;
    const double previous = std::floor(index);
    double position = index - previous == 0.0 ? previous : previous + 1.0;
    position = std::clamp(position, 0.0, static_cast<double>(s.size() - 1));
    return s.order_statistic(static_cast<std::size_t>(position));
}

}  // namespace korva_free::stats
