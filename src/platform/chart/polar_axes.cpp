// Layout of a polar axes: a circle inscribed in the cell, angular ticks and labels around it, radial
// rings, the outer frame, title and legend.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "platform/chart/layout_detail.hpp"
#include "platform/chart/ticks.hpp"

namespace korva_free::chart::detail {
namespace {

constexpr double kLabelGap = 10.0;  // points between the outer circle and the angular labels (clear of ring texts)
// The frame, the tick labels and the title share this level, above the grid at 1.5 and the
// background at -1.
constexpr double kDecorationZ = 2.5;
constexpr double kGridZ = 1.5;
constexpr double kFrameWidth = 0.8;

// Radial view: the given limits, or from 0 (or the smallest radius when negative) to the largest.
ViewLimits radial_view(const Axes& axes) {
    if (axes.y.limits) return {axes.y.limits->first, axes.y.limits->second};
    const DataExtent d = data_extent(axes);
    if (d.box.empty()) return {0.0, 1.0};
    // The lower margin is dropped, so the centre of the circle is exactly `lo`. Radii from 2 to 10
    // give 0 to 10.5; radii from -4 to 10 give -4 to 10.7, the margin being 5 % of the span of 14.
    const double lo = std::min(0.0, d.box.y0);
    return {lo, auto_limits(lo, d.box.y1).hi};
}

// Angular labels stand outside the circle, aligned away from it.
TextStyle angular_label_style(const TickLabelStyle& s, double phi) {
    // The 0.1 band, about 6 degrees either side of an axis, centres labels that lie almost
    // straight above, below or beside the circle. At 60 degrees the cosine is 0.5 and the sine
    // 0.87, so the text is aligned left and bottom and grows away from the circle.
    const double c = std::cos(phi), sn = std::sin(phi);
    return {.size = s.size, .color = s.color,
            .ha = c > 0.1 ? HAlign::left : c < -0.1 ? HAlign::right : HAlign::center,
            .va = sn > 0.1 ? VAlign::bottom : sn < -0.1 ? VAlign::top : VAlign::center,
            .rotation = s.rotation};
}

}  // namespace

// Lays out in three stages: the circle and its transformation, then the artists, then the
// decorations, which need the resolved radial view. A cell 6 wide and 4 high gives a centred
// square of side 4 and a radius of 2. With the axis off, the background, grid, frame and tick
// labels are left out, but artists, title and legend still appear.
AxesRender render_polar(const Axes& axes, const Box& cell) {
    AxesRender r;
    const double side = std::min(cell.width(), cell.height());
    const Point mid = cell.center();
    r.box = Box::of(mid.x - side / 2.0, mid.y - side / 2.0, mid.x + side / 2.0, mid.y + side / 2.0);
    const ViewLimits rv = radial_view(axes);
    AxesTransform t;
    t.kind = AxesKind::polar;
    t.box = r.box;
    t.center = mid;
    t.radius = side / 2.0;
    t.rlo = rv.lo;
    t.rhi = rv.hi;
    t.offset = axes.polar.theta_offset;
    t.direction = axes.polar.theta_direction;

    Decorator deco{r.items};
    if (axes.axis_on)
        deco.add(-1.0, fill_path(Role::background, circle_points(mid, t.radius, 180), Color("white").rgba()));
    add_artists(axes, t, r.box.padded(t.radius * 0.02), r.items);

    // Highest edge reached so far; the labels below raise it so that the title clears them.
    double decorations_top = r.box.y1;
    if (axes.axis_on) {
        // Angular ticks: the given ones, or every 45 degrees labelled in degrees.
        std::vector<double> angles;
        std::vector<std::string> angle_texts;
        if (axes.x.ticks) {
            // Given ticks are in radians, so pi / 6 without a text of its own is labelled 30
            // degrees.
            angles = *axes.x.ticks;
            if (axes.x.tick_labels) angle_texts = *axes.x.tick_labels;
            else for (double a : angles) angle_texts.push_back(fmt::format("{:g}\u00b0", a * 180.0 / std::numbers::pi));
        } else {
            for (int k = 0; k < 8; ++k) {
                angles.push_back(k * std::numbers::pi / 4.0);
                angle_texts.push_back(fmt::format("{}\u00b0", 45 * k));
            }
        }
        // For a view of 0 to 10.5 the automatic rings are 0, 2.5, 5, 7.5 and 10.
        const std::vector<double> rings = axes.y.ticks ? *axes.y.ticks : auto_ticks(rv.lo, rv.hi, 5);
        const Rgba grid = faded(axes.grid.color, axes.grid.alpha);
        if (axes.grid.visible) {
            if (axes.grid.x)
                for (double a : angles)
                    deco.add(kGridZ, stroke_path(Role::grid, {t.data(a, rv.lo), t.data(a, rv.hi)}, grid,
                                                 axes.grid.linewidth, axes.grid.style));
            if (axes.grid.y)
                for (double ring : rings) {
                    // A ring at the lower limit would have radius zero. Its label is still placed,
                    // as the label loop below accepts that limit.
                    if (!(ring > rv.lo && ring <= rv.hi)) continue;
                    // Linear from the centre to the frame: ring 5 in a view of 0 to 10.5 with
                    // radius 2 gets 5 / 10.5 * 2 = 0.95.
                    const double rr = (ring - rv.lo) / (rv.hi - rv.lo) * t.radius;
                    deco.add(kGridZ, stroke_path(Role::grid, circle_points(mid, rr, 180), grid, axes.grid.linewidth,
                                                 axes.grid.style, true));
                }
        }
        if (axes.frame_on)
            deco.add(kDecorationZ, stroke_path(Role::spine, circle_points(mid, t.radius, 180),
                                               axes.polar.frame_color.rgba(), kFrameWidth, LineStyle::solid, true));
        // Stops at the shorter list, so ticks without a text get no label.
        if (axes.x.visible)
            for (std::size_t i = 0; i < angles.size() && i < angle_texts.size(); ++i) {
                // Turns the data angle into a drawing angle with the same offset and direction
                // that were given to the transformation; both places must agree, or labels drift
                // from their spokes.
                const double phi = t.offset + t.direction * angles[i];
                const double reach = t.radius + kLabelGap * kPt;
                TextItem label = place_text(angle_texts[i], {mid.x + reach * std::cos(phi), mid.y + reach * std::sin(phi)},
                                            angular_label_style(axes.x.tick_style, phi), Role::tick_label);
                // Read before the label is moved away on the next step; blank labels do not push
                // the title up.
                if (!label.text.empty()) decorations_top = std::max(decorations_top, label.extent.y1);
                deco.add(kDecorationZ, std::move(label));
            }
        if (axes.y.visible) {
            std::vector<std::string> ring_texts = axes.y.tick_labels ? *axes.y.tick_labels : default_tick_texts(rings);
            const double angle = axes.polar.rlabel_position * std::numbers::pi / 180.0;
            for (std::size_t i = 0; i < rings.size() && i < ring_texts.size(); ++i) {
                if (!(rings[i] >= rv.lo && rings[i] <= rv.hi)) continue;
                const TickLabelStyle& s = axes.y.tick_style;
                deco.add(kDecorationZ, place_text(ring_texts[i], t.data(angle, rings[i]),
                                                  {.size = s.size, .color = s.color, .ha = HAlign::center,
                                                   .va = VAlign::center, .rotation = s.rotation},
                                                  Role::tick_label));
            }
        }
    }
    if (!axes.title.text.empty()) {
        TextStyle style = axes.title.style;
        // Alignment is forced, whatever the style asks for, because the anchor is the middle of
        // the circle and the text's baseline must sit `pad` points above the decorations.
        style.ha = HAlign::center;
        style.va = VAlign::baseline;
        deco.add(kDecorationZ, place_text(axes.title.text, {mid.x, decorations_top + axes.title.pad * kPt}, style,
                                          Role::title));
    }
    add_legend(axes, t, r.items);
    sort_for_painting(r.items);
    // Comes last so that the extent covers the title and legend too.
    r.tight = extent_of(r.items);
    return r;
}

}  // namespace korva_free::chart::detail
