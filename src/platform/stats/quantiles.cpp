#include "platform/stats/quantiles.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"

namespace korva_free::stats {

namespace {

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

std::vector<double> sorted_present(const ConstVectorRef& x) {
    std::vector<double> v = present_values(x);
    std::sort(v.begin(), v.end());
    return v;
}

// numpy's interpolation a + (b - a)·t, taken from the upper end when t >= 0.5 so that it is exact at
// both ends.
double lerp(double a, double b, double t) {
    const double diff = b - a;
    return t >= 0.5 ? b - diff * (1.0 - t) : a + diff * t;
}

}  // namespace

double sorted_median(const std::vector<double>& s) {
    if (s.empty()) return nan_value;
    const std::size_t half = s.size() / 2;
    if (s.size() % 2 == 1) return s[half];
    return (s[half - 1] + s[half]) / 2.0;
}

double sorted_percentile(const std::vector<double>& s, double q) {
    if (s.empty()) return nan_value;
    const double virtual_index = static_cast<double>(s.size() - 1) * (q / 100.0);
    if (virtual_index >= static_cast<double>(s.size() - 1)) return s.back();
    const double previous = std::floor(virtual_index);
    const auto lo = static_cast<std::size_t>(previous);
    return lerp(s[lo], s[lo + 1], virtual_index - previous);
}

double nanmedian(const ConstVectorRef& x) { return sorted_median(sorted_present(x)); }

double nanpercentile(const ConstVectorRef& x, double q) {
    if (!(q >= 0.0 && q <= 100.0)) throw ValueError("Percentiles must be in the range [0, 100]");
    return sorted_percentile(sorted_present(x), q);
}

double nanquantile_inverted_cdf(const ConstVectorRef& x, double q) {
    if (!(q >= 0.0 && q <= 1.0)) throw ValueError("Quantiles must be in the range [0, 1]");
    const std::vector<double> s = sorted_present(x);
    if (s.empty()) return nan_value;
    // The smallest order statistic whose empirical distribution reaches q.
    const double index = static_cast<double>(s.size()) * q - 1.0;
    const double previous = std::floor(index);
    double position = index - previous == 0.0 ? previous : previous + 1.0;
    position = std::clamp(position, 0.0, static_cast<double>(s.size() - 1));
    return s[static_cast<std::size_t>(position)];
}

}  // namespace korva_free::stats
