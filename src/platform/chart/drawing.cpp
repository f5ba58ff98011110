/*
 * Measures a path by its points, ignoring line width, within any clip.
 */
#include "platform/chart/drawing.hpp"

namespace korva_free::chart {

Box PathItem::bounds() const {
    Box b;
    for (const Point& p : points) b.include(p);
    if (clip && !b.empty()) b = b.intersected(*clip);
    return b;
}

}  // namespace korva_free::chart
