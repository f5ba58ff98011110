/*
 * Builds colour lookup tables and turns data values into positions in them. Both constructors end
 * in one routine that checks the stops and fills the table once, so a lookup is only an index
 * computation. A ColorScale sends a value through whichever norm its variant holds and then
 * through the map, where positions outside [0, 1] take the end colours and NaN becomes
 * transparent.
 */
#include "platform/chart/colormap.hpp"

#include <algorithm>
#include <cmath>

#include "korva_free/errors.hpp"

namespace korva_free::chart {
namespace {

// Three colours land at 0, 0.5 and 1. The size check also keeps the divisor above zero, and the
// last position is exactly 1.0, as the constructor's exact comparison demands.
std::vector<std::pair<double, Color>> even_stops(const std::vector<Color>& colors) {
    if (colors.size() < 2) throw ValueError("a colour map needs at least two colours");
    std::vector<std::pair<double, Color>> stops;
    for (std::size_t i = 0; i < colors.size(); ++i)
        stops.emplace_back(static_cast<double>(i) / static_cast<double>(colors.size() - 1), colors[i]);
    return stops;
}

double mix(double a, double b, double w) { return a + (b - a) * w; }

}  // namespace

LinearColormap::LinearColormap(const std::vector<Color>& colors, int n) : LinearColormap(even_stops(colors), n) {}

LinearColormap::LinearColormap(const std::vector<std::pair<double, Color>>& stops, int n) {
    if (n < 2) throw ValueError("a colour map needs at least two table entries");
    if (stops.size() < 2 || stops.front().first != 0.0 || stops.back().first != 1.0)
        throw ValueError("colour stops must run from 0 to 1");
    // The negated comparison also refuses NaN. Equal positions pass and make a hard step between
    // two colours.
    for (std::size_t i = 1; i < stops.size(); ++i)
        if (!(stops[i].first >= stops[i - 1].first)) throw ValueError("colour stops must be increasing");
    table_.reserve(static_cast<std::size_t>(n));
    // Stop k ends the segment that holds t. Since t only grows, k never moves back, and the bound
    // k + 1 < size keeps it on a valid stop.
    std::size_t k = 1;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n - 1);
        while (k + 1 < stops.size() && stops[k].first < t) ++k;
        const auto& [t0, c0] = stops[k - 1];
        const auto& [t1, c1] = stops[k];
        // A segment of zero width would divide by zero; it takes the later colour instead. Stops
        // at 0, 0 and 1 thus start the table with the second colour.
        const double w = t1 > t0 ? std::clamp((t - t0) / (t1 - t0), 0.0, 1.0) : 1.0;
        const Rgba a = c0.rgba(), b = c1.rgba();
        table_.emplace_back(Rgba{mix(a.r, b.r, w), mix(a.g, b.g, w), mix(a.b, b.b, w), mix(a.a, b.a, w)});
    }
}

// With 256 entries, t = 0.5 gives entry 128, while t = 1 gives 256 and is clipped to 255. NaN must
// leave first and the clamp must precede the cast, because converting NaN or an out-of-range
// double to an integer is undefined.
Color LinearColormap::operator()(double t) const {
    if (std::isnan(t)) return Color("none");
    const double scaled = t * static_cast<double>(table_.size());
    const auto last = static_cast<double>(table_.size() - 1);
    return table_[static_cast<std::size_t>(std::clamp(std::floor(scaled), 0.0, last))];
}

double Normalize::operator()(double value) const {
    if (vmax == vmin) return 0.0;
    return (value - vmin) / (vmax - vmin);
}

TwoSlopeNorm::TwoSlopeNorm(double vmin, double vcenter, double vmax) : vmin_(vmin), vcenter_(vcenter), vmax_(vmax) {
    // Written as a negation so that NaN limits are refused too; strict order keeps both divisors
    // in operator() above zero.
    if (!(vmin < vcenter && vcenter < vmax)) throw ValueError("vmin, vcenter, and vmax must be in ascending order");
}

// With limits -1, 0 and 3, the value -0.5 maps to 0.25 and 1.5 maps to 0.75. NaN passes through,
// so the map shows it as transparent.
double TwoSlopeNorm::operator()(double value) const {
    if (std::isnan(value)) return value;
    const double t = value < vcenter_ ? 0.5 * (value - vmin_) / (vcenter_ - vmin_)
                                      : 0.5 + 0.5 * (value - vcenter_) / (vmax_ - vcenter_);
    return std::clamp(t, 0.0, 1.0);
}

double ColorScale::position(double value) const {
    return std::visit([value](const auto& n) { return n(value); }, norm);
}

double ColorScale::vmin() const {
    if (const auto* linear = std::get_if<Normalize>(&norm)) return linear->vmin;
    return std::get<TwoSlopeNorm>(norm).vmin();
}

double ColorScale::vmax() const {
    if (const auto* linear = std::get_if<Normalize>(&norm)) return linear->vmax;
    return std::get<TwoSlopeNorm>(norm).vmax();
}

// The stops are parsed once and kept, but each call builds a new table of n entries.
LinearColormap viridis(int n) {
    // Every fifth entry of the 256-entry table, so that interpolation reproduces it within one unit.
    static const std::vector<Color> stops = {
        "#440154", "#46085c", "#471063", "#481769", "#481d6f", "#482475", "#472a7a", "#46307e",
        "#453781", "#433d84", "#414287", "#3f4889", "#3d4e8a", "#3a538b", "#38598c", "#355e8d",
        "#33638d", "#31688e", "#2e6d8e", "#2c718e", "#2a768e", "#297b8e", "#27808e", "#25848e",
        "#23898e", "#218e8d", "#20928c", "#1f978b", "#1e9c89", "#1fa188", "#21a585", "#24aa83",
        "#28ae80", "#2eb37c", "#35b779", "#3dbc74", "#46c06f", "#50c46a", "#5ac864", "#65cb5e",
        "#70cf57", "#7cd250", "#89d548", "#95d840", "#a2da37", "#b0dd2f", "#bddf26", "#cae11f",
        "#d8e219", "#e5e419", "#f1e51d", "#fde725"};
    return LinearColormap(stops, n);
}

}  // namespace korva_free::chart
