/*
 * Chooses view limits, tick positions and tick texts for an axis by plain arithmetic, with no
 * shared state. The steps chain: limits widen the data span, ticks fill those limits, and texts
 * are made from the whole set of ticks at once.
 */
#include "platform/chart/ticks.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace korva_free::chart {

std::vector<double> auto_ticks(double lo, double hi, int nbins) {
    if (!(lo < hi) || !std::isfinite(lo) || !std::isfinite(hi)) return {};
    nbins = std::max(1, nbins);
    const double raw = (hi - lo) / nbins;
    const double scale = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * scale;
    // Takes the first round step not below the raw one: 0 to 10.5 in 5 bins gives raw 2.1, so 2.5.
    // The tolerance keeps rounding noise from skipping a fitting step.
    for (double s : {1.0, 2.0, 2.5, 5.0, 10.0})
        if (s * scale >= raw * (1.0 - 1e-9)) {
            step = s * scale;
            break;
        }
    std::vector<double> ticks;
    const double first = std::ceil(lo / step - 1e-9);
    for (double k = first;; k += 1.0) {
        // Multiplying the index avoids the error that repeated adding would build up.
        const double t = k * step;
        if (t > hi + step * 1e-9) break;
        ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
        if (ticks.size() > 1000) break;
    }
    return ticks;
}

std::vector<std::string> default_tick_texts(const std::vector<double>& ticks) {
    // Decimals: the fewest with which every tick is written exactly enough (up to 1e-9 of the span).
    int decimals = 0;
    for (; decimals < 10; ++decimals) {
        const double unit = std::pow(10.0, -decimals);
        const bool exact = std::all_of(ticks.begin(), ticks.end(), [&](double t) {
            return std::abs(std::round(t / unit) * unit - t) <= 1e-9 * std::max(1.0, std::abs(t));
        });
        if (exact) break;
    }
    std::vector<std::string> out;
    for (double t : ticks) {
        std::string s = fmt::format("{:.{}f}", std::abs(t), decimals);
        // A value that rounds to zero, such as "0.00", gets no minus sign.
        const bool negative = t < 0.0 && s.find_first_not_of("0.") != std::string::npos;
        out.push_back(negative ? "\u2212" + s : s);
    }
    return out;
}

ViewLimits auto_limits(double lo, double hi, const std::vector<double>& sticky) {
    if (!std::isfinite(lo) || !std::isfinite(hi)) return {0.0, 1.0};
    if (lo == hi) {
        const double half = lo == 0.0 ? 0.5 : std::abs(lo) * 0.05;
        return {lo - half, hi + half};
    }
    const double margin = 0.05 * (hi - lo);
    ViewLimits v{lo - margin, hi + margin};
    // Bars from 0 to 10 with sticky 0 get 0 to 10.5 instead of -0.5 to 10.5.
    for (double s : sticky) {
        if (s <= lo && s > v.lo) v.lo = s;
        if (s >= hi && s < v.hi) v.hi = s;
    }
    return v;
}

}  // namespace korva_free::chart
