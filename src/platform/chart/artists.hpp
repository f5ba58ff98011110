#pragma once
// What an axes holds: the drawn elements as plain records in data coordinates (polar axes: x is the
// angle in radians, y the radius). Tests read them back from a recorded figure; the layout turns them
// into paths and texts on the page. `seq` is the insertion order, which breaks ties of `zorder`.
#include <string>
#include <variant>
#include <vector>

#include "platform/chart/color.hpp"
#include "platform/chart/colormap.hpp"
#include "platform/chart/geometry.hpp"
#include "platform/chart/style.hpp"

namespace korva_free::chart {

struct Text {
    std::string text{};  // always set as plain text, never interpreted as markup
    Point position;
    Coords coords = Coords::data;
    TextStyle style{};
    double zorder = 3.0;
    bool in_layout = true;  // counted when the layout makes room and when the tight bounding box is taken
    int seq = 0;
};

// A pie slice: the sector between theta1 and theta2 (degrees, counter-clockwise from the positive x
// axis, theta1 <= theta2) of the circle of radius r around center.
struct Wedge {
    Point center{};
    double r = 1.0;
    double theta1 = 0.0;
    double theta2 = 0.0;
    Color face;
    Color edge = "none";
    double linewidth = 0.0;
    std::string label{};
    double zorder = 1.0;
    int seq = 0;
};

// A bar: lower-left corner (x, y), width and height in data units (height may be negative). A bar
// stands on its baseline (y; a horizontal bar: x), which the automatic view keeps at the edge.
struct Rectangle {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    bool horizontal = false;
    Color face;
    Color edge = "none";
    double linewidth = 0.0;
    double alpha = 1.0;
    std::string label{};
    double zorder = 1.0;
    int seq = 0;
};

struct Line {
    std::vector<double> x{}, y{};
    Color color;
    double linewidth = 1.5;  // points
    LineStyle style = LineStyle::solid;
    Marker marker = Marker::none;
    double markersize = 6.0;  // marker diameter in points
    double alpha = 1.0;
    std::string label{};
    double zorder = 2.0;
    int seq = 0;
};

struct Scatter {
    std::vector<double> x{}, y{};
    Color color;
    double area = 36.0;  // marker area in square points
    Marker marker = Marker::circle;
    double alpha = 1.0;
    std::string label{};
    double zorder = 1.0;
    int seq = 0;
};

// A filled polygon through (x[i], y[i]), closed back to its first point.
struct Polygon {
    std::vector<double> x{}, y{};
    Color face;
    Color edge = "none";
    double linewidth = 0.0;
    double alpha = 1.0;
    std::string label{};
    double zorder = 1.0;
    int seq = 0;
};

// A horizontal line at data height y across the axes from xmin to xmax (fractions of the axes width).
struct HLine {
    double y = 0.0;
    double xmin = 0.0, xmax = 1.0;
    Color color;
    double linewidth = 1.5;
    LineStyle style = LineStyle::solid;
    double alpha = 1.0;
    std::string label{};
    double zorder = 2.0;
    int seq = 0;
};

// A matrix of cells coloured through a colour scale, as an image is shown: cell (r, c) covers
// [c − ½, c + ½] × [r − ½, r + ½] in data units. A NaN cell is left blank. Images have no legend entry.
struct Image {
    int rows = 0, cols = 0;
    std::vector<double> values{};  // row by row
    ColorScale scale;
    std::string label{};
    double zorder = 0.0;
    int seq = 0;
};

using Artist = std::variant<Wedge, Rectangle, Line, Scatter, Polygon, HLine, Image>;

}  // namespace korva_free::chart
