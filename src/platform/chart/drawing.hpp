#pragma once
// A figure resolved for drawing: every element as a path or a text at its place on the page, in
// inches (figure coordinates, y up), plus the canvas that the image covers. The PNG back end paints
// it; the recording back end keeps it, so tests can check where things landed.
#include <cmath>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/chart/color.hpp"
#include "platform/chart/geometry.hpp"
#include "platform/chart/style.hpp"

namespace korva_free::chart {

// What a drawn item stands for, so that tests can pick items out.
enum class Role {
    background, wedge, bar, line, marker, polygon, hline, image, colorbar, spine, tick, grid, legend_frame, legend_handle,
    text, title, suptitle, figure_text, tick_label, axis_label, legend_text
};

struct PathItem {
    Role role = Role::line;
    std::vector<Point> points;
    bool closed = false;
    std::optional<Rgba> fill{};
    std::optional<Rgba> stroke{};
    double line_width = 1.0;     // points
    std::vector<double> dashes;  // on/off lengths in points; empty: solid
    std::optional<Box> clip{};   // drawn only inside this box
    Box bounds() const;          // extent of the points, cut to the clip box
};

struct TextItem {
    Role role = Role::text;
    std::string text;
    double size = 10.0;          // points
    FontWeight weight = FontWeight::normal;
    Rgba color{};
    double rotation = 0.0;       // degrees, counter-clockwise, about `origin`
    Point origin;                // top-left corner of the unrotated text box
    Box extent;                  // the rotated text box on the page
};

using DrawItem = std::variant<PathItem, TextItem>;

struct Drawing {
    double figure_width = 0.0, figure_height = 0.0;  // inches
    Box canvas;                                      // the part of the page the image shows
    std::vector<Box> axes_boxes;                     // each axes' box on the page, figure order
    std::vector<DrawItem> items;                     // in painting order
};

// The image size in pixels of a canvas at a resolution: its extent times dpi, rounded up, at least 1.
inline int pixel_extent(double inches, double dpi) {
    return std::max(1, static_cast<int>(std::ceil(inches * dpi - 1e-6)));
}

}  // namespace korva_free::chart
