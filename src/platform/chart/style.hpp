#pragma once
// Text and line styles shared by every chart element. Sizes are in points (1/72 inch).
#include "platform/chart/color.hpp"

namespace korva_free::chart {

enum class HAlign { left, center, right };
// baseline: the anchor is on the text's baseline; center_baseline: halfway up the capitals.
enum class VAlign { top, center, center_baseline, baseline, bottom };
enum class FontWeight { normal, bold };
enum class LineStyle { solid, dashed, dotted, dashdot, none };
enum class Marker { none, circle, square };

// Where a text's position is measured: data units of its axes, fractions of its axes' box (0..1),
// or fractions of the figure.
enum class Coords { data, axes, figure };

struct TextStyle {
    double size = 10.0;           // points
    FontWeight weight = FontWeight::normal;
    Color color = "black";
    HAlign ha = HAlign::left;
    VAlign va = VAlign::baseline;
    double rotation = 0.0;        // degrees, counter-clockwise
    double alpha = 1.0;
};

}  // namespace korva_free::chart
