#pragma once
// Pieces of the layout shared by its files: placed items with their painting order, the map from an
// axes' data to the page, text placement and path helpers.
#include <string>
#include <vector>

#include "platform/chart/axes.hpp"
#include "platform/chart/drawing.hpp"
#include "platform/chart/ticks.hpp"

namespace korva_free::chart::detail {

inline constexpr double kPt = 1.0 / kPointsPerInch;  // one point in inches

struct Placed {
    double zorder;
    int seq;
    DrawItem item;
    bool in_layout = true;  // counted in the extent of what is drawn
};

// Data (or axes-fraction) coordinates of one axes to page inches.
struct AxesTransform {
    AxesKind kind = AxesKind::cartesian;
    Box box;
    // Cartesian: the data values at the left, right, bottom and top edges of the box.
    double left = 0.0, right = 1.0, bottom = 0.0, top = 1.0;
    // Polar: centre and radius of the circle, radial limits, screen angle of angle 0, direction.
    Point center{};
    double radius = 1.0;
    double rlo = 0.0, rhi = 1.0;
    double offset = 0.0;
    int direction = 1;

    Point data(double x, double y) const;
    Point axes(double fx, double fy) const { return {box.x0 + fx * box.width(), box.y0 + fy * box.height()}; }
    Point to_page(Point p, Coords coords) const { return coords == Coords::axes ? axes(p.x, p.y) : data(p.x, p.y); }
};

// The data extent of the artists: x and y ranges, and the bar baselines that margins must not cross.
struct DataExtent {
    Box box;
    std::vector<double> sticky_x, sticky_y;
};
DataExtent data_extent(const Axes& axes);

// Everything an axes draws, with its box, the extent of all of it and its map from data to the page.
struct AxesRender {
    Box box;
    std::vector<Placed> items;
    Box tight;
    AxesTransform transform;
};

// What the figure imposes on one cartesian axes: the y view its grid shares, whether its y ticks are
// labelled, and for a secondary axes the transform of the axes below it (box and x view).
struct RenderContext {
    std::optional<ViewLimits> shared_y{};
    const DataExtent* secondary_data = nullptr;  // the x data of the secondary axes over this one
    bool y_tick_labels = true;
    const AxesTransform* host = nullptr;
};

AxesRender render_cartesian(const Axes& axes, const Box& cell, const RenderContext& context = {});
AxesRender render_polar(const Axes& axes, const Box& cell);

// The axes' artists and texts as items (clipped to `clip`), and its legend when it has one.
void add_artists(const Axes& axes, const AxesTransform& t, const Box& clip, std::vector<Placed>& out);
void add_legend(const Axes& axes, const AxesTransform& t, std::vector<Placed>& out);


// A text placed with its alignment, rotation and size on the page.
TextItem place_text(const std::string& text, Point anchor, const TextStyle& style, Role role);

// A stroked polyline (or closed outline) of `width` points in `color`, with the dashes of `style`.
PathItem stroke_path(Role role, std::vector<Point> points, Rgba color, double width, LineStyle style,
                     bool closed = false);
// A filled outline.
PathItem fill_path(Role role, std::vector<Point> points, Rgba color);
// The outline of a circle of `radius` inches around `center`.
std::vector<Point> circle_points(Point center, double radius, int segments = 48);

Rgba faded(const Color& color, double alpha);

// The painting order of items: by zorder, then by insertion.
void sort_for_painting(std::vector<Placed>& items);
// The union of the items' extents (backgrounds left out).
Box extent_of(const std::vector<Placed>& items);

// Sequence numbers of decorations, above those of any artist so that they paint after equal zorders.
inline constexpr int kDecorationSeq = 1 << 28;

// Adds an axes' decorations (spines, ticks, labels, grid, title) in the order they are made.
struct Decorator {
    std::vector<Placed>& out;
    int seq = kDecorationSeq;
    void add(double z, DrawItem item) { out.push_back({z, seq++, std::move(item)}); }
};

// A colour bar in `bar` (page inches): the gradient, its frame, ticks and labels on its right, and
// its label beyond them.
void add_colorbar(const ColorBar& colorbar, const Box& bar, Decorator& deco);

}  // namespace korva_free::chart::detail
