#pragma once
// Paints a laid-out figure with Cairo and Pango into an RGBA image at a resolution, and encodes it
// as PNG bytes carrying that resolution.
#include <cstdint>
#include <vector>

#include "platform/chart/drawing.hpp"
#include "platform/chart/png_io.hpp"

namespace korva_free::chart {

RgbaImage paint(const Drawing& drawing, double dpi);
std::vector<std::uint8_t> render_png(const Drawing& drawing, double dpi);

}  // namespace korva_free::chart
