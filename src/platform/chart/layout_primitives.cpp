// Text placement and path helpers of the layout.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/chart/layout_detail.hpp"
#include "platform/chart/text_metrics.hpp"

namespace korva_free::chart::detail {

// Nothing is clamped, so values outside the view land outside the box. In polar axes x is the
// angle in radians and y the radius: with an offset of pi / 2 and direction -1, angle 0 points up
// and pi / 2 points right.
Point AxesTransform::data(double x, double y) const {
    if (kind == AxesKind::polar) {
        const double phi = offset + direction * x;
        // An empty radial range would divide by zero; every point then falls on the centre.
        const double rr = rhi == rlo ? 0.0 : (y - rlo) / (rhi - rlo) * radius;
        return {center.x + rr * std::cos(phi), center.y + rr * std::sin(phi)};
    }
    // A reversed axis needs no special case: with left 10 and right 0, the value 2 gives -8 / -10
    // = 0.8 of the width. Equal limits put every value in the middle.
    const double fx = right == left ? 0.5 : (x - left) / (right - left);
    const double fy = top == bottom ? 0.5 : (y - bottom) / (top - bottom);
    return axes(fx, fy);
}

// The item's origin is the top-left corner of the unrotated text, which is also the pivot of its
// rotation. The extent is the upright box around the turned text.
TextItem place_text(const std::string& text, Point anchor, const TextStyle& style, Role role) {
    const TextSize size = measure_text(text, style.size, style.weight);
    const double w = size.width * kPt, h = size.height * kPt, ascent = size.ascent * kPt;
    const double theta = style.rotation * std::numbers::pi / 180.0;
    const double c = std::cos(theta), s = std::sin(theta);
    // Corners of the unrotated box relative to its top-left corner, turned by the rotation.
    Box turned;
    // The text hangs below its top edge, hence -h. At 90 degrees the corner (w, 0) goes to (0, w)
    // and (0, -h) to (h, 0), so the turned box is h wide and w high.
    for (const auto& [dx, dy] : {std::pair{0.0, 0.0}, {w, 0.0}, {0.0, -h}, {w, -h}})
        turned.include(Point{dx * c - dy * s, dx * s + dy * c});

    Point origin;
    if (style.rotation == 0.0) {
        origin.x = style.ha == HAlign::left ? anchor.x : style.ha == HAlign::center ? anchor.x - w / 2.0 : anchor.x - w;
        switch (style.va) {
            case VAlign::top: origin.y = anchor.y; break;
            case VAlign::bottom: origin.y = anchor.y + h; break;
            case VAlign::center: origin.y = anchor.y + h / 2.0; break;
            case VAlign::baseline: origin.y = anchor.y + ascent; break;
            // Halfway up the capitals, about 0.36 em above the baseline.
            case VAlign::center_baseline: origin.y = anchor.y + ascent - 0.36 * style.size * kPt; break;
        }
    } else {
        // A turned text is aligned by its turned box.
        const double bx = style.ha == HAlign::left     ? turned.x0
                          : style.ha == HAlign::center ? (turned.x0 + turned.x1) / 2.0
                                                       : turned.x1;
        // Both baseline alignments fall into the last case, so turned text with them is centred
        // vertically.
        const double by = style.va == VAlign::top      ? turned.y1
                          : style.va == VAlign::bottom ? turned.y0
                                                       : (turned.y0 + turned.y1) / 2.0;
        // Subtracting the aligned point of the turned box puts that point exactly on the anchor.
        origin = {anchor.x - bx, anchor.y - by};
    }
    TextItem item;
    item.role = role;
    item.text = text;
    item.size = style.size;
    item.weight = style.weight;
    item.color = faded(style.color, style.alpha);
    item.rotation = style.rotation;
    item.origin = origin;
    item.extent = Box::of(origin.x + turned.x0, origin.y + turned.y0, origin.x + turned.x1, origin.y + turned.y1);
    return item;
}

PathItem stroke_path(Role role, std::vector<Point> points, Rgba color, double width, LineStyle style, bool closed) {
    PathItem p;
    p.role = role;
    p.points = std::move(points);
    p.closed = closed;
    p.stroke = color;
    // Given in points, unlike the path's coordinates, which are page inches.
    p.line_width = width;
    // Dash lengths scale with the line width, as in the usual plotting defaults.
    const double w = std::max(width, 1.0);
    // A dashed line of width 2 gets dashes of 7.4 and gaps of 3.2. Widths below 1 use the pattern
    // of width 1, so thin lines keep readable dashes.
    switch (style) {
        case LineStyle::dashed: p.dashes = {3.7 * w, 1.6 * w}; break;
        case LineStyle::dotted: p.dashes = {1.0 * w, 1.65 * w}; break;
        case LineStyle::dashdot: p.dashes = {6.4 * w, 1.6 * w, 1.0 * w, 1.6 * w}; break;
        // The path is still returned with its points, but without a stroke.
        case LineStyle::none: p.stroke.reset(); break;
        case LineStyle::solid: break;
    }
    return p;
}

PathItem fill_path(Role role, std::vector<Point> points, Rgba color) {
    PathItem p;
    p.role = role;
    p.points = std::move(points);
    p.closed = true;
    p.fill = color;
    return p;
}

// The first point is not repeated at the end, so the caller has to close the outline, as fill_path
// does. The default of 48 segments gives steps of 7.5 degrees.
std::vector<Point> circle_points(Point center, double radius, int segments) {
    std::vector<Point> out;
    for (int i = 0; i < segments; ++i) {
        const double a = 2.0 * std::numbers::pi * i / segments;
        out.push_back({center.x + radius * std::cos(a), center.y + radius * std::sin(a)});
    }
    return out;
}

Rgba faded(const Color& color, double alpha) {
    Rgba c = color.rgba();
    // Multiplies the colour's own alpha instead of replacing it: 0.5 faded by 0.5 gives 0.25.
    c.a *= std::clamp(alpha, 0.0, 1.0);
    return c;
}

void sort_for_painting(std::vector<Placed>& items) {
    // Items equal in both zorder and sequence number keep the order in which they were added.
    std::stable_sort(items.begin(), items.end(), [](const Placed& a, const Placed& b) {
        return a.zorder != b.zorder ? a.zorder < b.zorder : a.seq < b.seq;
    });
}

// Items marked as out of layout and empty texts are also left out, so they cannot enlarge a tight
// canvas.
Box extent_of(const std::vector<Placed>& items) {
    Box b;
    for (const auto& placed : items) {
        if (!placed.in_layout) continue;
        if (const auto* path = std::get_if<PathItem>(&placed.item)) {
            if (path->role != Role::background) b.include(path->bounds());
        } else {
            const auto& text = std::get<TextItem>(placed.item);
            if (!text.text.empty()) b.include(text.extent);
        }
    }
    return b;
}

}  // namespace korva_free::chart::detail
