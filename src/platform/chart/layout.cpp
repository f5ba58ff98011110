/*
 * Turns a figure into positioned drawing items in page inches, with y growing upwards. Margins and
 * gaps become a list of cells, each axes inside the grid is rendered into its cell, and for a
 * tight layout the drawn extents feed back into new margins. Cells and renders that are measured
 * together must come from the same geometry, since an overhang is the difference between the two.
 * Renders stay parallel to the figure's axes, which is how an extent finds its cell again. Items
 * are moved into the drawing last, after the canvas has been taken from their extents.
 */
#include "platform/chart/layout.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include "platform/chart/layout_detail.hpp"

namespace korva_free::chart {
namespace {

using detail::AxesRender;
using detail::kPt;
using detail::Placed;
using detail::RenderContext;

// Margins around the grid of cells and the gaps between them, in inches.
struct GridGeometry {
    Box region;
    double left = 0.0, right = 0.0, top = 0.0, bottom = 0.0, wgap = 0.0, hgap = 0.0;
};

// Row 0 is the top row and cells are stored row by row, so cell i lies in row i / cols and column
// i % cols; fitted and render_all count on this order. Both counts must be at least 1 because they
// divide.
std::vector<Box> cells_of(const GridGeometry& g, int rows, int cols) {
    const double cell_w = (g.region.width() - g.left - g.right - (cols - 1) * g.wgap) / cols;
    const double cell_h = (g.region.height() - g.top - g.bottom - (rows - 1) * g.hgap) / rows;
    std::vector<Box> cells;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const double x0 = g.region.x0 + g.left + c * (cell_w + g.wgap);
            const double y1 = g.region.y1 - g.top - r * (cell_h + g.hgap);
            cells.push_back(Box::of(x0, y1 - cell_h, x0 + cell_w, y1));
        }
    return cells;
}

// The usual subplot margins: 12.5 % left, 10 % right, 11 % bottom, 12 % top, gaps of a fifth of a cell.
GridGeometry default_geometry(double w, double h, int rows, int cols) {
    GridGeometry g{.region = Box::of(0.0, 0.0, w, h), .left = 0.125 * w, .right = 0.1 * w, .top = 0.12 * h,
                   .bottom = 0.11 * h};
    // The gap is a fifth of a cell while the cell's size depends on the gap, so both are solved at
    // once: cols cells and cols - 1 gaps fill the 0.775 of the width between the margins. For a
    // width of 10 and two columns the gap is 1.55 / 2.2 = 0.705 and a cell is 3.523. The factors
    // 0.775 and 0.77 must follow any change to the margins above.
    g.wgap = 0.2 * (0.775 * w) / (cols + 0.2 * (cols - 1));
    g.hgap = 0.2 * (0.77 * h) / (rows + 0.2 * (rows - 1));
    return g;
}

// Polar axes are rendered without the context, so neither a shared y view nor a host reaches them.
AxesRender render(const Axes& axes, const Box& cell, const RenderContext& context) {
    return axes.kind == AxesKind::polar ? detail::render_polar(axes, cell) : detail::render_cartesian(axes, cell, context);
}

// The sign is tested before the cast, which would turn a negative cell into a huge index. Axes
// that fail here are not rendered and keep a default AxesRender.
bool in_grid(const Axes& axes, const std::vector<Box>& cells) {
    return axes.cell >= 0 && static_cast<std::size_t>(axes.cell) < cells.size();
}

// The y view that the primary cartesian axes of a figure with shared y share: the first one set by
// a caller, otherwise the automatic view of all their data.
std::optional<ViewLimits> shared_y_view(const Figure& fig) {
    if (!fig.sharey) return std::nullopt;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    std::vector<double> sticky;
    for (const Axes& axes : fig.axes) {
        if (axes.secondary || axes.kind != AxesKind::cartesian) continue;
        // Returning here drops the ranges gathered so far, so explicit limits win even when a
        // later axes holds them.
        if (axes.y.limits) return ViewLimits{axes.y.limits->first, axes.y.limits->second};
        const detail::DataExtent e = detail::data_extent(axes);
        lo = std::min(lo, e.box.y0);
        hi = std::max(hi, e.box.y1);
        sticky.insert(sticky.end(), e.sticky_y.begin(), e.sticky_y.end());
    }
    // If no axes widened the range, lo is still above hi, and a plain 0 to 1 view stands in.
    if (!(lo <= hi)) return ViewLimits{0.0, 1.0};
    return auto_limits(lo, hi, sticky);
}

// Every axes in its cell, in figure order: the primary axes first, then each secondary axes over the
// first primary axes of its cell (or alone in the cell when there is none).
std::vector<AxesRender> render_all(const Figure& fig, const std::vector<Box>& cells,
                                   const std::optional<ViewLimits>& shared_y) {
    // Sized once and never grown, because host_of_cell keeps pointers to the transforms inside it
    // until the last pass.
    std::vector<AxesRender> out(fig.axes.size());
    std::vector<const detail::AxesTransform*> host_of_cell(cells.size(), nullptr);
    // The x data of each cell's secondary axes, which the x view below them must span.
    std::vector<std::optional<detail::DataExtent>> secondary_data(cells.size());
    // Runs before any rendering: a primary axes needs this x data, and the secondary axes over it
    // may stand later in the figure's list.
    for (const Axes& axes : fig.axes) {
        if (!axes.secondary || !in_grid(axes, cells)) continue;
        auto& data = secondary_data[static_cast<std::size_t>(axes.cell)];
        const detail::DataExtent e = detail::data_extent(axes);
        if (!data) data = e;
        data->box.x0 = std::min(data->box.x0, e.box.x0);
        data->box.x1 = std::max(data->box.x1, e.box.x1);
        data->sticky_x.insert(data->sticky_x.end(), e.sticky_x.begin(), e.sticky_x.end());
    }
    const int cols = std::max(1, fig.cols);
    for (std::size_t i = 0; i < fig.axes.size(); ++i) {
        const Axes& axes = fig.axes[i];
        if (axes.secondary || !in_grid(axes, cells)) continue;
        const bool shared = shared_y.has_value() && axes.kind == AxesKind::cartesian;
        const auto& above = secondary_data[static_cast<std::size_t>(axes.cell)];
        // With a shared y view only the first column keeps its y tick labels: with three columns
        // those are cells 0, 3 and 6.
        const RenderContext context{.shared_y = shared ? shared_y : std::nullopt,
                                    .secondary_data = above ? &*above : nullptr,
                                    .y_tick_labels = !shared || axes.cell % cols == 0};
        out[i] = render(axes, cells[static_cast<std::size_t>(axes.cell)], context);
        auto& host = host_of_cell[static_cast<std::size_t>(axes.cell)];
        // Only the first cartesian axes of a cell becomes the host; a polar one leaves the pointer
        // null.
        if (!host && axes.kind == AxesKind::cartesian) host = &out[i].transform;
    }
    // A separate pass, so that each host is complete before a secondary axes reads its transform,
    // whatever their order in the figure.
    for (std::size_t i = 0; i < fig.axes.size(); ++i) {
        const Axes& axes = fig.axes[i];
        if (!axes.secondary || !in_grid(axes, cells)) continue;
        const std::size_t cell = static_cast<std::size_t>(axes.cell);
        out[i] = render(axes, cells[cell], RenderContext{.host = host_of_cell[cell]});
    }
    return out;
}

// The extent of everything drawn in each cell.
std::vector<Box> tight_by_cell(const Figure& fig, const std::vector<AxesRender>& renders,
                               const std::vector<Box>& cells) {
    std::vector<Box> out(cells.size());
    for (std::size_t i = 0; i < fig.axes.size(); ++i)
        if (in_grid(fig.axes[i], cells)) out[static_cast<std::size_t>(fig.axes[i].cell)].include(renders[i].tight);
    return out;
}

// Margins that make every cell's decorations fit inside the region with `pad` around them.
GridGeometry fitted(const GridGeometry& base, const std::vector<Box>& tight, const std::vector<Box>& cells, int rows,
                    int cols, double pad) {
    // Only the region is taken from the base. Margins and gaps are measured afresh from how far
    // each cell's drawing sticks out of it.
    GridGeometry g = base;
    g.left = g.right = g.top = g.bottom = g.wgap = g.hgap = 0.0;
    const std::size_t n = cells.size();
    std::vector<double> over_l(n), over_r(n), over_t(n), over_b(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (tight[i].empty()) continue;
        over_l[i] = std::max(0.0, cells[i].x0 - tight[i].x0);
        over_r[i] = std::max(0.0, tight[i].x1 - cells[i].x1);
        over_t[i] = std::max(0.0, tight[i].y1 - cells[i].y1);
        over_b[i] = std::max(0.0, cells[i].y0 - tight[i].y0);
    }
    for (std::size_t i = 0; i < n; ++i) {
        const int r = static_cast<int>(i) / cols, c = static_cast<int>(i) % cols;
        if (c == 0) g.left = std::max(g.left, over_l[i]);
        if (c == cols - 1) g.right = std::max(g.right, over_r[i]);
        if (r == 0) g.top = std::max(g.top, over_t[i]);
        if (r == rows - 1) g.bottom = std::max(g.bottom, over_b[i]);
        // A gap must hold the right overhang of one cell and the left overhang of its neighbour:
        // 0.1 and 0.5 need 0.6. All gaps are equal, so the neediest pair sets the width.
        if (c + 1 < cols) g.wgap = std::max(g.wgap, over_r[i] + over_l[i + 1]);
        if (r + 1 < rows) g.hgap = std::max(g.hgap, over_b[i] + over_t[i + static_cast<std::size_t>(cols)]);
    }
    g.left += pad;
    g.right += pad;
    g.top += pad;
    g.bottom += pad;
    g.wgap += pad;
    g.hgap += pad;
    return g;
}

// Repeats the cell size formula of cells_of and must stay in step with it. Large decorations can
// push a size to zero or below, and such a geometry is refused.
bool usable(const GridGeometry& g, int rows, int cols) {
    const double cell_w = (g.region.width() - g.left - g.right - (cols - 1) * g.wgap) / cols;
    const double cell_h = (g.region.height() - g.top - g.bottom - (rows - 1) * g.hgap) / rows;
    return cell_w > 0.05 && cell_h > 0.05;
}

std::vector<Placed> figure_texts(const Figure& fig) {
    std::vector<Placed> out;
    auto add = [&](const Text& t, Role role) {
        if (t.text.empty()) return;
        out.push_back({t.zorder, t.seq,
                       detail::place_text(t.text, {t.position.x * fig.width, t.position.y * fig.height}, t.style, role),
                       t.in_layout});
    };
    for (const Text& t : fig.texts) add(t, Role::figure_text);
    if (fig.suptitle) add(*fig.suptitle, Role::suptitle);
    return out;
}

// The tight layout's region: the requested rectangle, less the bands that figure texts occupy at its
// top and bottom, so that axes decorations never run into a title or a footnote.
Box layout_region(const Figure& fig, const TightLayoutOptions& options, const std::vector<Placed>& texts) {
    Box region = Box::of(options.rect.x0 * fig.width, options.rect.y0 * fig.height, options.rect.x1 * fig.width,
                         options.rect.y1 * fig.height);
    for (const Placed& p : texts) {
        if (!p.in_layout) continue;
        const Box& e = std::get<TextItem>(p.item).extent;
        // A text centred in the upper half lowers the region's top to the text's bottom edge: in a
        // figure 6 high, a title from 5.6 to 5.85 leaves 5.6. Any other text raises the bottom
        // instead.
        if (e.center().y > fig.height / 2.0) region.y1 = std::min(region.y1, e.y0);
        else region.y0 = std::max(region.y0, e.y1);
    }
    return region;
}

}  // namespace

Drawing lay_out(const Figure& fig, const CanvasOptions& options) {
    const int rows = std::max(1, fig.rows), cols = std::max(1, fig.cols);
    std::vector<Placed> texts = figure_texts(fig);
    GridGeometry geometry = default_geometry(fig.width, fig.height, rows, cols);
    std::vector<Box> cells = cells_of(geometry, rows, cols);
    const std::optional<ViewLimits> shared_y = shared_y_view(fig);
    std::vector<AxesRender> renders = render_all(fig, cells, shared_y);

    if (fig.tight_layout_options && !fig.axes.empty()) {
        // The pad option counts in units of 10 points, so 1.08 means 10.8 points.
        const double pad = fig.tight_layout_options->pad * 10.0 * kPt;
        GridGeometry base;
        base.region = layout_region(fig, *fig.tight_layout_options, texts);
        // Decorations that stand at data positions (pie labels) move with the axes: a few rounds settle.
        for (int round = 0; round < 4; ++round) {
            const GridGeometry next = fitted(base, tight_by_cell(fig, renders, cells), cells, rows, cols, pad);
            // Stopping before the assignments keeps geometry, cells and renders from the last
            // round that fitted, still matching one another.
            if (!usable(next, rows, cols)) break;
            geometry = next;
            cells = cells_of(geometry, rows, cols);
            renders = render_all(fig, cells, shared_y);
        }
    }

    Drawing d;
    d.figure_width = fig.width;
    d.figure_height = fig.height;
    Box content;
    for (const AxesRender& r : renders) {
        d.axes_boxes.push_back(r.box);
        content.include(r.tight);
    }
    // The extent must be read before the texts are moved out further down.
    detail::sort_for_painting(texts);
    content.include(detail::extent_of(texts));
    d.canvas = options.bbox_tight && !content.empty() ? content.padded(options.pad_inches)
                                                      : Box::of(0.0, 0.0, fig.width, fig.height);
    // Comes first in the list, so that everything else is painted over it, and it covers the
    // canvas rather than the figure.
    d.items.push_back(detail::fill_path(Role::background,
                                        {{d.canvas.x0, d.canvas.y0}, {d.canvas.x1, d.canvas.y0},
                                         {d.canvas.x1, d.canvas.y1}, {d.canvas.x0, d.canvas.y1}},
                                        Color("white").rgba()));
    // Axes follow one another in figure order, so zorders do not interleave between axes, and
    // figure texts come on top of all of them.
    for (AxesRender& r : renders)
        for (Placed& p : r.items) d.items.push_back(std::move(p.item));
    for (Placed& p : texts) d.items.push_back(std::move(p.item));
    return d;
}

}  // namespace korva_free::chart
