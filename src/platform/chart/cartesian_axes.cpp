// Layout of a cartesian axes: view limits, box (shrunk for equal units), spines, ticks, tick labels,
// axis labels, grid, title and legend around the artists.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "platform/chart/layout_detail.hpp"
#include "platform/chart/ticks.hpp"

namespace korva_free::chart::detail {
namespace {

constexpr double kTickLength = 3.5;   // points
constexpr double kTickPad = 3.5;      // points between tick mark and label
constexpr double kLabelPad = 4.0;     // points between tick labels and axis label
constexpr double kSpineWidth = 0.8;
// With the default z-orders of the add operations, the grid (1.5) lies over bars and fills (1) but
// under lines (2), while spines, ticks and labels (2.5) lie over all of these.
constexpr double kDecorationZ = 2.5;
constexpr double kGridZ = 1.5;

// Limits set by the caller are taken exactly, without margins, and may run from high to low. The
// negated comparison catches an empty extent (lo above hi) as well as NaN, and such an axis shows
// 0 to 1.
ViewLimits view_of(const AxisSpec& spec, double lo, double hi, const std::vector<double>& sticky) {
    if (spec.limits) return {spec.limits->first, spec.limits->second};
    if (!(lo <= hi)) return {0.0, 1.0};
    return auto_limits(lo, hi, sticky);
}

// The power of ten the default formatter factors out of an axis's tick texts (0: none).
int factored_order(const AxisSpec& spec) {
    return !spec.tick_labels && !spec.formatter && spec.use_offset ? spec.order_of_magnitude : 0;
}

// Ticks that fall inside the view, with their texts and whether each text is drawn.
struct Ticks {
    // The three vectors run in parallel: entry i of each belongs to the same tick.
    std::vector<double> at;
    std::vector<std::string> texts;
    std::vector<bool> labelled;
};

// Texts are made for the full tick list before ticks outside the view are dropped, because
// tick_labels and tick_label_shown are indexed by the caller's original positions. Filtering first
// would shift labels onto the wrong ticks.
Ticks ticks_of(const AxisSpec& spec, ViewLimits view, double length_pt, double space_per_tick, bool labels_on) {
    // The view may be reversed by explicit limits, so it is sorted before the range test below.
    const double lo = std::min(view.lo, view.hi), hi = std::max(view.lo, view.hi);
    // Larger labels get fewer automatic ticks. An x axis 240 points long with size 10 text needs
    // 30 points per tick and gets 8 bins; one of 360 points would get 12 and is held to 9. A very
    // short axis still gets 1.
    const int nbins = std::clamp(static_cast<int>(std::floor(length_pt / space_per_tick)), 1, 9);
    const std::vector<double> all = spec.ticks ? *spec.ticks : auto_ticks(lo, hi, nbins);
    std::vector<std::string> all_texts;
    if (spec.tick_labels) all_texts = *spec.tick_labels;
    else if (spec.formatter) for (double v : all) all_texts.push_back(spec.formatter(v));
    else if (const int m = factored_order(spec)) {
        // With an order of 6, a tick at 2000000 is written as 2 and the axis carries "1e6" once.
        // Only the texts are scaled; the tick positions stay in data units.
        std::vector<double> scaled;
        for (double v : all) scaled.push_back(v / std::pow(10.0, m));
        all_texts = default_tick_texts(scaled);
    } else all_texts = default_tick_texts(all);
    Ticks out;
    // Rounding can put a computed tick just past the limit it should sit on. The slack is relative
    // to the span, so a view of 0 to 10 accepts ticks up to 1e-9 outside.
    const double tolerance = (hi - lo) * 1e-10;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i] >= lo - tolerance && all[i] <= hi + tolerance) {
            out.at.push_back(all[i]);
            // A label list shorter than the tick list leaves the remaining ticks with empty texts;
            // surplus labels are ignored.
            out.texts.push_back(i < all_texts.size() ? all_texts[i] : std::string());
            const bool shown = spec.tick_label_shown.empty() || (i < spec.tick_label_shown.size() && spec.tick_label_shown[i]);
            out.labelled.push_back(labels_on && spec.tick_labels_visible && shown);
        }
    return out;
}

// data_ratio is the y span over the x span. In a cell 6 wide and 4 high, a ratio of 0.5 keeps the
// width and cuts the height to 3, with 0.5 free above and below; a ratio of 1 keeps the height and
// cuts the width to 4, with 1 free on either side. A zero, infinite or NaN ratio, as an empty span
// gives, leaves the cell as it is.
Box shrink_to_aspect(const Box& cell, double data_ratio) {
    Box box = cell;
    if (!(data_ratio > 0.0) || !std::isfinite(data_ratio)) return box;
    if (cell.height() / cell.width() > data_ratio) {
        const double h = cell.width() * data_ratio, mid = cell.center().y;
        box.y0 = mid - h / 2.0;
        box.y1 = mid + h / 2.0;
    } else {
        const double w = cell.height() / data_ratio, mid = cell.center().x;
        box.x0 = mid - w / 2.0;
        box.x1 = mid + w / 2.0;
    }
    return box;
}

}  // namespace

// Works from the inside out: view limits, box and transform come first, then the artists, then
// decorations that each start where the previous ones ended. For a secondary axes, context.host is
// the finished render of the axes below, so that one has to be rendered first.
AxesRender render_cartesian(const Axes& axes, const Box& cell, const RenderContext& context) {
    DataExtent extent = data_extent(axes);
    if (const DataExtent* more = context.secondary_data) {  // the x view also spans what is drawn above
        extent.box.x0 = std::min(extent.box.x0, more->box.x0);
        extent.box.x1 = std::max(extent.box.x1, more->box.x1);
        extent.sticky_x.insert(extent.sticky_x.end(), more->sticky_x.begin(), more->sticky_x.end());
    }
    ViewLimits xv = view_of(axes.x, extent.box.x0, extent.box.x1, extent.sticky_x);
    // A shared y view takes precedence over this axes' own limits and data.
    const ViewLimits yv = context.shared_y ? *context.shared_y : view_of(axes.y, extent.box.y0, extent.box.y1, extent.sticky_y);

    AxesRender r;
    Box main_cell = cell;
    // Both shares are taken from the full cell width: with the defaults, a cell 10 wide leaves 8
    // for the axes, 0.5 for the gap and 1.5 for the bar.
    if (axes.colorbar) main_cell.x1 = cell.x0 + cell.width() * (1.0 - axes.colorbar->fraction - axes.colorbar->pad);
    r.box = context.host                ? context.host->box
            : axes.aspect_equal ? shrink_to_aspect(main_cell, std::abs(yv.hi - yv.lo) / std::abs(xv.hi - xv.lo))
                                : main_cell;
    const Box& box = r.box;
    AxesTransform& t = r.transform;
    t.box = box;
    // Inversion swaps the ends only in the transform, while xv keeps its order for choosing ticks.
    // Limits of 0 to 10 put 10 at the left edge when inverted; limits already given as 10 to 0 and
    // then inverted cancel out.
    t.left = axes.x.inverted ? xv.hi : xv.lo;
    t.right = axes.x.inverted ? xv.lo : xv.hi;
    if (context.host) {  // the x view of the axes below
        t.left = context.host->left;
        t.right = context.host->right;
        // The ticks must match the borrowed view, so xv is rebuilt from the host's ends, sorted
        // because the host may be inverted.
        xv = {std::min(t.left, t.right), std::max(t.left, t.right)};
    }
    t.bottom = axes.y.inverted ? yv.hi : yv.lo;
    t.top = axes.y.inverted ? yv.lo : yv.hi;

    Decorator deco{r.items};
    const bool framed = axes.axis_on && axes.frame_on && !axes.secondary;
    if (framed)
        deco.add(-1.0, fill_path(Role::background, {{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}},
                                 Color("white").rgba()));
    add_artists(axes, t, box, r.items);

    // A secondary axes has its y ticks, labels and axis label on the right.
    const bool y_right = axes.secondary;
    const double y_edge = y_right ? box.x1 : box.x0, outward = y_right ? 1.0 : -1.0;
    // These three track how far the decorations reach so far. They start at the box edges, so an
    // axis label or title moves close to the axes when there are no tick labels or offset text to
    // clear.
    double labels_bottom = box.y0, labels_side = y_edge, decorations_top = box.y1;
    if (axes.axis_on) {
        // Boxes are measured in inches, hence the conversion to points. An x label is allowed
        // three times its font size along the axis and a y label only two, since y labels stack by
        // height.
        const Ticks xt = ticks_of(axes.x, xv, box.width() * kPointsPerInch, 3.0 * axes.x.tick_style.size, true);
        const Ticks yt = ticks_of(axes.y, yv, box.height() * kPointsPerInch, 2.0 * axes.y.tick_style.size,
                                  context.y_tick_labels);
        const Rgba grid = faded(axes.grid.color, axes.grid.alpha);
        if (axes.grid.visible) {
            if (axes.grid.x)
                for (double v : xt.at) {
                    // Only the x coordinate of the result is used; t.bottom merely supplies a y
                    // value inside the view.
                    const double px = t.data(v, t.bottom).x;
                    deco.add(kGridZ, stroke_path(Role::grid, {{px, box.y0}, {px, box.y1}}, grid, axes.grid.linewidth,
                                                 axes.grid.style));
                }
            if (axes.grid.y)
                for (double v : yt.at) {
                    const double py = t.data(t.left, v).y;
                    deco.add(kGridZ, stroke_path(Role::grid, {{box.x0, py}, {box.x1, py}}, grid, axes.grid.linewidth,
                                                 axes.grid.style));
                }
        }
        if (framed) {
            const Rgba black = Color("black").rgba();
            const Spines& sp = axes.spines;
            // The first entry names std::tuple so that the list's element type can be deduced; the
            // braced entries convert to it.
            for (const auto& [shown, a, b] : {std::tuple{sp.bottom, Point{box.x0, box.y0}, Point{box.x1, box.y0}},
                                              {sp.top, Point{box.x0, box.y1}, Point{box.x1, box.y1}},
                                              {sp.left, Point{box.x0, box.y0}, Point{box.x0, box.y1}},
                                              {sp.right, Point{box.x1, box.y0}, Point{box.x1, box.y1}}})
                if (shown) deco.add(kDecorationZ, stroke_path(Role::spine, {a, b}, black, kSpineWidth, LineStyle::solid));
        }
        const Rgba tick_color = Color("black").rgba();
        if (axes.x.visible)
            for (std::size_t i = 0; i < xt.at.size(); ++i) {
                const double px = t.data(xt.at[i], t.bottom).x;
                deco.add(kDecorationZ, stroke_path(Role::tick, {{px, box.y0}, {px, box.y0 - kTickLength * kPt}},
                                                   tick_color, kSpineWidth, LineStyle::solid));
                // A thinned-out label still keeps its tick mark, which was added just above.
                if (!xt.labelled[i]) continue;
                const TickLabelStyle& s = axes.x.tick_style;
                TextItem label = place_text(xt.texts[i], {px, box.y0 - (kTickLength + kTickPad) * kPt},
                                            {.size = s.size, .color = s.color, .ha = s.ha.value_or(HAlign::center),
                                             .va = VAlign::top, .rotation = s.rotation},
                                            Role::tick_label);
                // An empty text must not push the axis label away from the axes.
                if (!label.text.empty()) labels_bottom = std::min(labels_bottom, label.extent.y0);
                deco.add(kDecorationZ, std::move(label));
            }
        if (axes.y.visible)
            for (std::size_t i = 0; i < yt.at.size(); ++i) {
                const double py = t.data(t.left, yt.at[i]).y;
                deco.add(kDecorationZ, stroke_path(Role::tick, {{y_edge, py}, {y_edge + outward * kTickLength * kPt, py}},
                                                   tick_color, kSpineWidth, LineStyle::solid));
                if (!yt.labelled[i]) continue;
                const TickLabelStyle& s = axes.y.tick_style;
                TextItem label =
                    place_text(yt.texts[i], {y_edge + outward * (kTickLength + kTickPad) * kPt, py},
                               {.size = s.size, .color = s.color,
                                .ha = s.ha.value_or(y_right ? HAlign::left : HAlign::right),
                                .va = VAlign::center_baseline, .rotation = s.rotation},
                               Role::tick_label);
                if (!label.text.empty())
                    labels_side = y_right ? std::max(labels_side, label.extent.x1) : std::min(labels_side, label.extent.x0);
                deco.add(kDecorationZ, std::move(label));
            }
        // The factored-out power of ten: at the right end under the x axis, above the top of the y axis.
        if (const int m = factored_order(axes.x); m != 0 && axes.x.visible && axes.x.offset_text_visible) {
            // Placed at labels_bottom, below the lowest tick label, and then lowers that edge
            // itself, so the x axis label drawn later clears both.
            TextItem offset = place_text("1e" + std::to_string(m), {box.x1, labels_bottom},
                                         {.size = axes.x.tick_style.size, .ha = HAlign::right, .va = VAlign::top},
                                         Role::tick_label);
            labels_bottom = std::min(labels_bottom, offset.extent.y0);
            deco.add(kDecorationZ, std::move(offset));
        }
        if (const int m = factored_order(axes.y); m != 0 && axes.y.visible && axes.y.offset_text_visible) {
            // The alignment makes the text grow inwards from the y axis, over the top of the box.
            // Raising decorations_top afterwards keeps the title above it.
            TextItem offset = place_text("1e" + std::to_string(m), {y_edge, box.y1 + kTickPad * kPt},
                                         {.size = axes.y.tick_style.size, .ha = y_right ? HAlign::right : HAlign::left,
                                          .va = VAlign::bottom},
                                         Role::tick_label);
            decorations_top = std::max(decorations_top, offset.extent.y1);
            deco.add(kDecorationZ, std::move(offset));
        }
        if (!axes.x.label.empty()) {
            TextStyle style = axes.x.label_style;
            // Alignment is fixed here whatever label_style says, because the position is computed
            // for the text's top centre.
            style.ha = HAlign::center;
            style.va = VAlign::top;
            deco.add(kDecorationZ, place_text(axes.x.label, {box.center().x, labels_bottom - kLabelPad * kPt}, style,
                                              Role::axis_label));
        }
        if (!axes.y.label.empty()) {
            TextStyle style = axes.y.label_style;
            // Aligned so that the rotated text grows away from the axes, starting 4 points beyond
            // the widest tick label.
            style.ha = y_right ? HAlign::left : HAlign::right;
            style.va = VAlign::center;
            style.rotation = 90.0;
            deco.add(kDecorationZ, place_text(axes.y.label, {labels_side + outward * kLabelPad * kPt, box.center().y},
                                              style, Role::axis_label));
        }
    }
    // Stands outside the axis_on block, so an axes with its axis switched off still shows its
    // title.
    if (!axes.title.text.empty()) {
        TextStyle style = axes.title.style;
        style.ha = HAlign::center;
        style.va = VAlign::baseline;
        deco.add(kDecorationZ, place_text(axes.title.text, {box.center().x, decorations_top + axes.title.pad * kPt},
                                          style, Role::title));
    }
    if (axes.colorbar) {
        // Measured from the final box, not from main_cell, so the bar stays beside an axes that
        // was shrunk for equal units and matches its height.
        const double x0 = box.x1 + axes.colorbar->pad * cell.width();
        add_colorbar(*axes.colorbar, Box::of(x0, box.y0, x0 + axes.colorbar->fraction * cell.width(), box.y1), deco);
    }
    add_legend(axes, t, r.items);
    // Items were added in layout order, which is not painting order, so this has to follow the
    // last addition.
    sort_for_painting(r.items);
    r.tight = extent_of(r.items);
    // A framed axes counts with its whole box, even when individual spines are switched off.
    if (framed) r.tight.include(box);
    return r;
}

}  // namespace korva_free::chart::detail
