// The colour bar beside a cartesian axes: a gradient of the colour map's entries, framed, with
// round-valued ticks of the data range on its right.
#include <algorithm>
#include <cmath>

#include "platform/chart/layout_detail.hpp"
#include "platform/chart/ticks.hpp"

namespace korva_free::chart::detail {
namespace {

// Lengths in points; multiplying by kPt brings them to the scale of the bar's box.
constexpr double kTickLength = 3.5;  // points
constexpr double kTickPad = 3.5;
constexpr double kLabelPad = 4.0;
constexpr double kFrameWidth = 0.8;
constexpr double kZ = 2.5;
constexpr double kTickSize = 10.0;

}  // namespace

// Adds the coloured slices first, then the frame, the ticks with their labels, and last the bar's
// own label, whose place depends on how wide the tick labels turned out.
void add_colorbar(const ColorBar& colorbar, const Box& bar, Decorator& deco) {
    const ColorScale& scale = colorbar.scale;
    const int slices = scale.cmap.size();
    for (int i = 0; i < slices; ++i) {
        // The upper edge of slice i is the same expression as the lower edge of slice i + 1, so
        // neighbours meet exactly.
        const double y0 = bar.y0 + bar.height() * i / slices, y1 = bar.y0 + bar.height() * (i + 1) / slices;
        // Sampling mid-slice keeps rounding from picking a neighbour: with 256 slices, i = 3 gives
        // 3.5 / 256, which the map floors to entry 3.
        const Color color = scale.cmap((i + 0.5) / slices);
        deco.add(kZ - 0.5, fill_path(Role::colorbar, {{bar.x0, y0}, {bar.x1, y0}, {bar.x1, y1}, {bar.x0, y1}},
                                     color.rgba()));
    }
    const Rgba black = Color("black").rgba();
    deco.add(kZ, stroke_path(Role::spine, {{bar.x0, bar.y0}, {bar.x1, bar.y0}, {bar.x1, bar.y1}, {bar.x0, bar.y1}},
                             black, kFrameWidth, LineStyle::solid, true));

    const double lo = scale.vmin(), hi = scale.vmax();
    // One interval per 20 points of height, from 1 to 9: a 1 inch bar gives floor(72 / 20) = 3, a
    // 3 inch bar gives 10, cut to 9.
    const int nbins = std::clamp(static_cast<int>(std::floor(bar.height() * kPointsPerInch / (2.0 * kTickSize))), 1, 9);
    // A linear scale may run downwards (vmin above vmax), so the ends are sorted here, while
    // position() below still places each tick in the scale's own direction.
    const std::vector<double> ticks = auto_ticks(std::min(lo, hi), std::max(lo, hi), nbins);
    const std::vector<std::string> texts = default_tick_texts(ticks);
    double labels_right = bar.x1;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        // A linear norm does not clip, so a tick outside the range is pinned to the bar's end.
        const double y = bar.y0 + bar.height() * std::clamp(scale.position(ticks[i]), 0.0, 1.0);
        deco.add(kZ, stroke_path(Role::tick, {{bar.x1, y}, {bar.x1 + kTickLength * kPt, y}}, black, kFrameWidth,
                                 LineStyle::solid));
        TextItem label = place_text(texts[i], {bar.x1 + (kTickLength + kTickPad) * kPt, y},
                                    {.size = kTickSize, .ha = HAlign::left, .va = VAlign::center_baseline},
                                    Role::tick_label);
        labels_right = std::max(labels_right, label.extent.x1);
        deco.add(kZ, std::move(label));
    }
    if (!colorbar.label.empty())
        deco.add(kZ, place_text(colorbar.label, {labels_right + kLabelPad * kPt, bar.center().y},
                                {.ha = HAlign::left, .va = VAlign::center, .rotation = 90.0}, Role::axis_label));
}

}  // namespace korva_free::chart::detail
