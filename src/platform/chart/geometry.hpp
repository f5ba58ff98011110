#pragma once
// Points and boxes of the chart layer, in inches on the figure with the origin at its lower-left
// corner and y pointing up (the back ends flip y when they draw).
#include <algorithm>
#include <limits>

namespace korva_free::chart {

struct Point {
    double x = 0.0;
    double y = 0.0;
};

struct Box {
    double x0 = std::numeric_limits<double>::infinity();
    double y0 = std::numeric_limits<double>::infinity();
    double x1 = -std::numeric_limits<double>::infinity();
    double y1 = -std::numeric_limits<double>::infinity();

    static Box of(double x0, double y0, double x1, double y1) { return {x0, y0, x1, y1}; }
    bool empty() const { return !(x0 <= x1 && y0 <= y1); }
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    Point center() const { return {(x0 + x1) / 2.0, (y0 + y1) / 2.0}; }

    void include(Point p) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    void include(const Box& b) {
        if (b.empty()) return;
        include(Point{b.x0, b.y0});
        include(Point{b.x1, b.y1});
    }
    Box padded(double pad) const { return {x0 - pad, y0 - pad, x1 + pad, y1 + pad}; }
    Box intersected(const Box& b) const {
        return {std::max(x0, b.x0), std::max(y0, b.y0), std::min(x1, b.x1), std::min(y1, b.y1)};
    }
    bool contains(Point p) const { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }
    bool overlaps(const Box& b) const { return !intersected(b).empty(); }
};

constexpr double kPointsPerInch = 72.0;

}  // namespace korva_free::chart
