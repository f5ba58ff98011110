// The artists of an axes as paths and texts on the page.
#include <cmath>
#include <numbers>

#include "platform/chart/layout_detail.hpp"

namespace korva_free::chart::detail {
namespace {

bool finite(double x, double y) { return std::isfinite(x) && std::isfinite(y); }

// Runs of consecutive finite points: a missing value breaks a line.
std::vector<std::vector<Point>> finite_runs(const std::vector<double>& xs, const std::vector<double>& ys,
                                            const AxesTransform& t) {
    // The last run is always the open one. A gap starts a new run only if the open one has points,
    // so neighbouring gaps add no empty runs: a, b, NaN, NaN, c gives {a, b} and {c}. A trailing
    // gap, or input without finite points, leaves one empty run, which is removed at the end.
    std::vector<std::vector<Point>> runs(1);
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (finite(xs[i], ys[i])) runs.back().push_back(t.data(xs[i], ys[i]));
        else if (!runs.back().empty()) runs.emplace_back();
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

// Lives for one artist only: it borrows the output list and the clip box, and stamps the artist's
// zorder and seq on each path, so that a fill, its outline and its markers keep the same place in
// the drawing order.
struct Emitter {
    std::vector<Placed>& out;
    const Box& clip;
    double zorder;
    int seq;

    void add(PathItem item) {
        item.clip = clip;
        out.push_back({zorder, seq, std::move(item)});
    }
};

void emit(const Wedge& w, const AxesTransform& t, Emitter& e) {
    std::vector<Point> outline;
    const double sweep = w.theta2 - w.theta1;
    // A partial slice starts its outline at the centre. A full circle leaves the centre out, since
    // it would add a spoke to the outline.
    if (sweep < 360.0) outline.push_back(t.data(w.center.x, w.center.y));
    // Half-degree steps; a sweep that is not a number (or absurdly wide) gets the two of an empty one.
    const double half_degrees = std::ceil(sweep * 2.0);
    // The range is tested before the cast, because converting a NaN or an out-of-range double to
    // int is undefined. A sweep of 90 degrees gives 180 steps and 181 arc points.
    const int steps = half_degrees > 2.0 && half_degrees < 1e6 ? static_cast<int>(half_degrees) : 2;
    for (int i = 0; i <= steps; ++i) {
        const double a = (w.theta1 + sweep * i / steps) * std::numbers::pi / 180.0;
        outline.push_back(t.data(w.center.x + w.r * std::cos(a), w.center.y + w.r * std::sin(a)));
    }
    if (!w.face.is_none()) e.add(fill_path(Role::wedge, outline, w.face.rgba()));
    if (!w.edge.is_none() && w.linewidth > 0.0)
        e.add(stroke_path(Role::wedge, outline, w.edge.rgba(), w.linewidth, LineStyle::solid, true));
}

void emit(const Rectangle& r, const AxesTransform& t, Emitter& e) {
    const std::vector<Point> corners = {t.data(r.x, r.y), t.data(r.x + r.width, r.y),
                                        t.data(r.x + r.width, r.y + r.height), t.data(r.x, r.y + r.height)};
    if (!r.face.is_none()) e.add(fill_path(Role::bar, corners, faded(r.face, r.alpha)));
    if (!r.edge.is_none() && r.linewidth > 0.0)
        e.add(stroke_path(Role::bar, corners, faded(r.edge, r.alpha), r.linewidth, LineStyle::solid, true));
}

void emit_markers(const std::vector<double>& xs, const std::vector<double>& ys, Marker marker, double diameter,
                  Rgba color, const AxesTransform& t, Emitter& e) {
    if (marker == Marker::none) return;
    // The size is applied after the centre has been mapped to the page, so markers keep their size
    // whatever the axis limits are.
    const double half = diameter * kPt / 2.0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        if (!finite(xs[i], ys[i])) continue;
        const Point c = t.data(xs[i], ys[i]);
        // Any marker other than circle and none is drawn as a square of the same width.
        e.add(fill_path(Role::marker,
                        marker == Marker::circle ? circle_points(c, half, 24)
                                                 : std::vector<Point>{{c.x - half, c.y - half}, {c.x + half, c.y - half},
                                                                      {c.x + half, c.y + half}, {c.x - half, c.y + half}},
                        color));
    }
}

void emit(const Line& l, const AxesTransform& t, Emitter& e) {
    const Rgba color = faded(l.color, l.alpha);
    // A run of one point has no segment to stroke, but the marker pass below reads the raw points
    // and still shows it.
    for (auto& run : finite_runs(l.x, l.y, t))
        if (run.size() > 1) e.add(stroke_path(Role::line, std::move(run), color, l.linewidth, l.style));
    emit_markers(l.x, l.y, l.marker, l.markersize, color, t, e);
}

void emit(const Scatter& s, const AxesTransform& t, Emitter& e) {
    // The area is in square points, so its root is the marker's width: the default 36 gives 6
    // points, the same as a line's default marker.
    emit_markers(s.x, s.y, s.marker, std::sqrt(s.area), faded(s.color, s.alpha), t, e);
}

void emit(const Polygon& p, const AxesTransform& t, Emitter& e) {
    // A missing point splits the polygon into pieces that are filled and closed separately.
    for (auto& run : finite_runs(p.x, p.y, t)) {
        if (run.size() < 2) continue;
        // The fill takes a copy of the run because the stroke below moves it away, so the fill has
        // to come first.
        if (!p.face.is_none()) e.add(fill_path(Role::polygon, run, faded(p.face, p.alpha)));
        if (!p.edge.is_none() && p.linewidth > 0.0)
            e.add(stroke_path(Role::polygon, std::move(run), faded(p.edge, p.alpha), p.linewidth, LineStyle::solid,
                              true));
    }
}

void emit(const HLine& h, const AxesTransform& t, Emitter& e) {
    if (!std::isfinite(h.y)) return;
    // The line mixes two coordinate systems: its height comes from the data mapping, of which only
    // y is kept, and its ends come from axes fractions, so changing the x limits does not shift
    // them.
    const double y = t.data(t.left, h.y).y;
    const Point a = t.axes(h.xmin, 0.0), b = t.axes(h.xmax, 0.0);
    e.add(stroke_path(Role::hline, {{a.x, y}, {b.x, y}}, faded(h.color, h.alpha), h.linewidth, h.style));
}

void emit(const Image& image, const AxesTransform& t, Emitter& e) {
    for (int r = 0; r < image.rows; ++r)
        for (int c = 0; c < image.cols; ++c) {
            // Cells are stored row by row: with 3 columns, cell (1, 2) is values[5] and covers x
            // from 1.5 to 2.5 and y from 0.5 to 1.5. A colour of none leaves the cell unpainted.
            const Color color = image.scale(image.values[static_cast<std::size_t>(r * image.cols + c)]);
            if (color.is_none()) continue;
            const double x0 = c - 0.5, x1 = c + 0.5, y0 = r - 0.5, y1 = r + 0.5;
            e.add(fill_path(Role::image, {t.data(x0, y0), t.data(x1, y0), t.data(x1, y1), t.data(x0, y1)},
                            color.rgba()));
        }
}

void include_points(Box& box, const std::vector<double>& xs, const std::vector<double>& ys) {
    for (std::size_t i = 0; i < xs.size(); ++i)
        if (finite(xs[i], ys[i])) box.include(Point{xs[i], ys[i]});
}

}  // namespace

// Appends to `out` in insertion order without sorting. The visit picks an `emit` overload by the
// artist's type, so a new type in the variant needs its own overload before this compiles.
void add_artists(const Axes& axes, const AxesTransform& t, const Box& clip, std::vector<Placed>& out) {
    for (const Artist& artist : axes.artists)
        std::visit(
            [&](const auto& a) {
                Emitter e{out, clip, a.zorder, a.seq};
                emit(a, t, e);
            },
            artist);
    // Texts go through no Emitter and are not given the clip box, unlike the artists' paths. Empty
    // texts and those whose anchor is not finite on the page are left out.
    for (const Text& text : axes.texts) {
        if (text.text.empty()) continue;
        const Point anchor = t.to_page(text.position, text.coords);
        if (!finite(anchor.x, anchor.y)) continue;
        out.push_back({text.zorder, text.seq, place_text(text.text, anchor, text.style, Role::text), text.in_layout});
    }
}

// Gathers the range of the artists in data units, plus the bar baselines. Texts are not counted,
// so a label does not widen the range.
DataExtent data_extent(const Axes& axes) {
    DataExtent d;
    for (const Artist& artist : axes.artists) {
        if (const auto* w = std::get_if<Wedge>(&artist)) {
            // The whole circle is counted, even for a narrow slice, so the slices of one pie agree
            // on the range.
            d.box.include(Point{w->center.x - w->r, w->center.y - w->r});
            d.box.include(Point{w->center.x + w->r, w->center.y + w->r});
        } else if (const auto* r = std::get_if<Rectangle>(&artist)) {
            d.box.include(Point{r->x, r->y});
            // The opposite corner; with a negative height it lies below the baseline.
            d.box.include(Point{r->x + r->width, r->y + r->height});
            if (r->horizontal) d.sticky_x.push_back(r->x);
            else d.sticky_y.push_back(r->y);
        } else if (const auto* l = std::get_if<Line>(&artist)) {
            include_points(d.box, l->x, l->y);
        } else if (const auto* s = std::get_if<Scatter>(&artist)) {
            include_points(d.box, s->x, s->y);
        } else if (const auto* p = std::get_if<Polygon>(&artist)) {
            include_points(d.box, p->x, p->y);
        } else if (const auto* image = std::get_if<Image>(&artist)) {
            if (image->rows > 0 && image->cols > 0) {
                d.box.include(Point{-0.5, -0.5});
                // Cells reach half a unit beyond their centres: 2 rows and 3 columns span −0.5 to
                // 2.5 in x and −0.5 to 1.5 in y.
                d.box.include(Point{image->cols - 0.5, image->rows - 0.5});
            }
        } else if (const auto* h = std::get_if<HLine>(&artist)) {
            if (std::isfinite(h->y)) {
                // Only the y range is widened, by hand, since the line's ends are axes fractions
                // and have no data x to include.
                d.box.y0 = std::min(d.box.y0, h->y);
                d.box.y1 = std::max(d.box.y1, h->y);
            }
        }
    }
    return d;
}

}  // namespace korva_free::chart::detail
