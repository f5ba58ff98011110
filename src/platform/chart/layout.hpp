#pragma once
// Lays a figure out on the page: places the axes (by the default subplot margins, or by the tight
// layout when the figure asks for it), resolves every element into paths and texts, and takes the
// canvas: the whole figure, or with a tight bounding box the extent of everything drawn plus padding.
#include "platform/chart/drawing.hpp"
#include "platform/chart/figure.hpp"

namespace korva_free::chart {

struct CanvasOptions {
    bool bbox_tight = false;   // canvas = extent of what is drawn, padded, instead of the figure
    double pad_inches = 0.1;   // padding around that extent
};

Drawing lay_out(const Figure& figure, const CanvasOptions& options = {});

}  // namespace korva_free::chart
