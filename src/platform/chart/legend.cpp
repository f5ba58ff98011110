// An axes' legend: one entry per labelled artist (a label starting with "_" is left out), a handle
// that looks like the artist, the label text, and a frame, placed at a named location of the axes
// box or anchored at a point; "best" picks the location that covers the fewest data.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "platform/chart/layout_detail.hpp"
#include "platform/chart/text_metrics.hpp"

namespace korva_free::chart::detail {
namespace {

constexpr double kLegendZ = 5.0;

// The pointer refers into the axes' artist list, so an entry must not outlive the axes or a change
// to that list.
struct Entry {
    const Artist* artist;
    std::string label;
};

// Entries follow the artists' sequence numbers, not their position in the list. Images are skipped
// whatever their label.
std::vector<Entry> entries_of(const Axes& axes) {
    std::vector<std::pair<int, Entry>> ordered;
    for (const Artist& a : axes.artists) {
        if (std::holds_alternative<Image>(a)) continue;
        const auto [label, seq] = std::visit([](const auto& x) { return std::pair{x.label, x.seq}; }, a);
        // The empty test comes first because front() on an empty string is undefined.
        if (!label.empty() && label.front() != '_') ordered.push_back({seq, Entry{&a, label}});
    }
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& p, const auto& q) { return p.first < q.first; });
    std::vector<Entry> out;
    for (auto& [seq, e] : ordered) out.push_back(std::move(e));
    return out;
}

// Fractional point of the legend box that a location names (x from the left, y from the bottom).
Point fraction_of(LegendLoc loc) {
    switch (loc) {
        case LegendLoc::upper_right: return {1.0, 1.0};
        case LegendLoc::upper_left: return {0.0, 1.0};
        case LegendLoc::lower_left: return {0.0, 0.0};
        case LegendLoc::lower_right: return {1.0, 0.0};
        case LegendLoc::right:
        case LegendLoc::center_right: return {1.0, 0.5};
        case LegendLoc::center_left: return {0.0, 0.5};
        case LegendLoc::lower_center: return {0.5, 0.0};
        case LegendLoc::upper_center: return {0.5, 1.0};
        case LegendLoc::center:
        case LegendLoc::best: return {0.5, 0.5};
    }
    return {0.5, 0.5};
}

// The legend's box when its `loc` point sits on that of the container (the axes box, or the anchor
// point) moved inwards by `pad`.
Box anchored(LegendLoc loc, Box container, double pad, double w, double h) {
    // Shrinking the container keeps the legend off the axes' edges. An anchor is a container of no
    // size, so its edges pass each other and the differences below turn negative; that moves the
    // legend away from the anchor by the pad.
    container = container.padded(-pad);
    const Point f = fraction_of(loc);
    // The same fraction is taken of the container and of the legend, so the two points coincide.
    // For an upper right legend 1 wide in a box from 0 to 4 with a pad of 0.1, x is 0.1 + 3.8 - 1
    // = 2.9 and the right edge lies at 3.9.
    const double x = container.x0 + f.x * (container.x1 - container.x0) - f.x * w;
    const double y = container.y0 + f.y * (container.y1 - container.y0) - f.y * h;
    return Box::of(x, y, x + w, y + h);
}

// What the legend should not cover: data points, artist boxes and line segments, on the page.
struct Obstacles {
    std::vector<Point> points;
    std::vector<Box> boxes;
    std::vector<std::pair<Point, Point>> segments;
};

// Only lines, scatters, polygons and rectangles count as obstacles; other artists do not influence
// the choice. Everything is mapped through the transform, so it can be compared with a candidate
// box in page inches.
Obstacles obstacles_of(const Axes& axes, const AxesTransform& t) {
    Obstacles o;
    auto points = [&](const std::vector<double>& xs, const std::vector<double>& ys, bool segments) {
        // The loop runs over the x values, so there must be at least as many y values.
        for (std::size_t i = 0; i < xs.size(); ++i) {
            if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) continue;
            o.points.push_back(t.data(xs[i], ys[i]));
            // A segment needs two finite neighbours, so a gap in the data is not bridged. The
            // point just added serves as its far end.
            if (segments && i > 0 && std::isfinite(xs[i - 1]) && std::isfinite(ys[i - 1]))
                o.segments.push_back({t.data(xs[i - 1], ys[i - 1]), o.points.back()});
        }
    };
    for (const Artist& a : axes.artists) {
        if (const auto* l = std::get_if<Line>(&a)) points(l->x, l->y, true);
        else if (const auto* s = std::get_if<Scatter>(&a)) points(s->x, s->y, false);
        else if (const auto* p = std::get_if<Polygon>(&a)) points(p->x, p->y, true);
        else if (const auto* r = std::get_if<Rectangle>(&a)) {
            // Built from two opposite corners, which also copes with a negative width or height.
            Box b;
            b.include(t.data(r->x, r->y));
            b.include(t.data(r->x + r->width, r->y + r->height));
            o.boxes.push_back(b);
        }
    }
    return o;
}

bool crosses(const std::pair<Point, Point>& s, const Box& b) {
    // Sampled test: enough for ranking candidate places.
    for (int k = 0; k <= 16; ++k) {
        // Both ends are among the 17 samples. On a segment 8 inches long they lie half an inch
        // apart.
        const double f = k / 16.0;
        if (b.contains({s.first.x + f * (s.second.x - s.first.x), s.first.y + f * (s.second.y - s.first.y)}))
            return true;
    }
    return false;
}

// Each point, box and segment touched adds one, with no weighting by area. A vertex in the middle
// of a line therefore scores 3 when covered: one for the point and one for each segment that meets
// there.
int badness(const Box& b, const Obstacles& o) {
    int n = 0;
    for (const Point& p : o.points) n += b.contains(p);
    for (const Box& x : o.boxes) n += b.overlaps(x);
    for (const auto& s : o.segments) n += crosses(s, b);
    return n;
}

std::vector<Point> rounded_box(const Box& b, double radius) {
    std::vector<Point> out;
    // The corners run counterclockwise from the lower right, matching the arcs below. These are
    // the centres of the arcs, so the radius must not exceed half of the shorter side.
    const Point corners[4] = {{b.x1 - radius, b.y0 + radius}, {b.x1 - radius, b.y1 - radius},
                              {b.x0 + radius, b.y1 - radius}, {b.x0 + radius, b.y0 + radius}};
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k <= 6; ++k) {
            // Each corner turns a quarter circle in steps of 15 degrees: corner 0 from -90 to 0,
            // corner 1 from 0 to 90. The straight sides arise from joining the end of one arc to
            // the start of the next.
            const double a = (c - 1) * std::numbers::pi / 2.0 + k * std::numbers::pi / 12.0;
            out.push_back({corners[c].x + radius * std::cos(a), corners[c].y + radius * std::sin(a)});
        }
    return out;
}

}  // namespace

void add_legend(const Axes& axes, const AxesTransform& t, std::vector<Placed>& out) {
    if (!axes.legend) return;
    const std::vector<Entry> entries = entries_of(axes);
    // Without a labelled artist not even the frame is drawn, and the row arithmetic below can rely
    // on at least one row.
    if (entries.empty()) return;
    const LegendSpec& spec = *axes.legend;
    const double fs = spec.fontsize * kPt;
    // All distances are fractions of the font size, so the legend scales as a whole.
    const double border = 0.4 * fs, spacing = 0.5 * fs, handle_w = 2.0 * fs, handle_h = 0.7 * fs,
                 text_pad = 0.8 * fs, axes_pad = 0.5 * fs;

    std::vector<double> rows;
    double text_w = 0.0;
    for (const Entry& e : entries) {
        const TextSize size = measure_text(e.label, spec.fontsize, FontWeight::normal);
        text_w = std::max(text_w, size.width * kPt);
        double row = std::max(size.height * kPt, handle_h);
        // A scatter's area is in square points and its root is the marker's diameter: 36 gives 6
        // points. A large marker makes its row taller, so it does not run into the neighbouring
        // rows.
        if (const auto* s = std::get_if<Scatter>(e.artist)) row = std::max(row, std::sqrt(s->area) * kPt);
        rows.push_back(row);
    }
    // There is one spacing fewer than rows. At a font size of 10 points, two rows of 12 give 8 + 5
    // + 24 = 37 points.
    double h = 2.0 * border + spacing * static_cast<double>(rows.size() - 1);
    for (double row : rows) h += row;
    const double w = 2.0 * border + handle_w + text_pad + text_w;

    Box place;
    if (spec.anchor) {
        // The anchor is a fraction of the axes box, and values outside 0 to 1 put the legend
        // beside the axes.
        const Point p = t.axes(spec.anchor->x, spec.anchor->y);
        // The search for the best place compares positions within the axes box, so with an anchor
        // it is replaced by the upper right corner.
        place = anchored(spec.loc == LegendLoc::best ? LegendLoc::upper_right : spec.loc, Box::of(p.x, p.y, p.x, p.y),
                         axes_pad, w, h);
    } else if (spec.loc == LegendLoc::best) {
        const Obstacles obstacles = obstacles_of(axes, t);
        int best = -1;
        // The codes are cast to locations, so this depends on the numeric values of LegendLoc. The
        // search ends at the first place that covers nothing, and a tie goes to the lower code
        // because only a strictly smaller score replaces the best.
        for (int code = 1; code <= 10 && best != 0; ++code) {
            const Box candidate = anchored(static_cast<LegendLoc>(code), t.box, axes_pad, w, h);
            const int bad = badness(candidate, obstacles);
            if (best < 0 || bad < best) {
                best = bad;
                place = candidate;
            }
        }
    } else {
        place = anchored(spec.loc, t.box, axes_pad, w, h);
    }

    // Half of the decorations' starting number, so at an equal zorder the legend sorts before
    // them. All its parts share one zorder and rely on the counter to keep frame, handles and
    // texts in order.
    int seq = kDecorationSeq / 2;
    auto add = [&](DrawItem item) { out.push_back({kLegendZ, seq++, std::move(item)}); };
    if (spec.frameon) {
        const std::vector<Point> outline = rounded_box(place, 0.2 * fs);
        Rgba face = Color("white").rgba();
        // Slightly transparent, so that data under the legend still shows through.
        face.a = 0.8;
        add(fill_path(Role::legend_frame, outline, face));
        add(stroke_path(Role::legend_frame, outline, Color("0.8").rgba(), 1.0, LineStyle::solid, true));
    }
    double top = place.y1 - border;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // The handle and the label are both centred on this height, using the same row heights
        // that made up the legend's total.
        const double mid_y = top - rows[i] / 2.0;
        const double hx0 = place.x0 + border, hx1 = hx0 + handle_w;
        const Point centre{(hx0 + hx1) / 2.0, mid_y};
        std::visit(
            [&](const auto& a) {
                using T = std::decay_t<decltype(a)>;
                // The visitor is compiled for every artist type, so images need a branch of their
                // own even though entries_of has already dropped them.
                if constexpr (std::is_same_v<T, Line> || std::is_same_v<T, HLine>) {
                    add(stroke_path(Role::legend_handle, {{hx0, mid_y}, {hx1, mid_y}}, faded(a.color, a.alpha),
                                    a.linewidth, a.style));
                    // Any marker shape is shown as a circle with the marker's size as its
                    // diameter.
                    if constexpr (std::is_same_v<T, Line>)
                        if (a.marker != Marker::none)
                            add(fill_path(Role::legend_handle, circle_points(centre, a.markersize * kPt / 2.0, 24),
                                          faded(a.color, a.alpha)));
                } else if constexpr (std::is_same_v<T, Image>) {
                    // images take no legend entry
                } else if constexpr (std::is_same_v<T, Scatter>) {
                    add(fill_path(Role::legend_handle, circle_points(centre, std::sqrt(a.area) * kPt / 2.0, 24),
                                  faded(a.color, a.alpha)));
                } else {
                    // A wedge's face colour is used as it is, while the remaining filled artists
                    // have their alpha applied to it.
                    const Color face = [&] {
                        if constexpr (std::is_same_v<T, Wedge>) return a.face;
                        else return a.face.with_alpha(a.alpha);
                    }();
                    const std::vector<Point> patch = {{hx0, mid_y - handle_h / 2.0}, {hx1, mid_y - handle_h / 2.0},
                                                      {hx1, mid_y + handle_h / 2.0}, {hx0, mid_y + handle_h / 2.0}};
                    add(fill_path(Role::legend_handle, patch, face.rgba()));
                }
            },
            *entries[i].artist);
        add(place_text(entries[i].label, {hx1 + text_pad, mid_y},
                       {.size = spec.fontsize, .ha = HAlign::left, .va = VAlign::center}, Role::legend_text));
        top -= rows[i] + spacing;
    }
}

}  // namespace korva_free::chart::detail
