#pragma once
// Sizes of texts as the PNG back end sets them: Pango with DejaVu Sans (falling back to Noto Color
// Emoji for emoji), plain text, unhinted metrics so that sizes scale exactly with the resolution.
// The layout measures with this, whichever back end draws.
#include <string>

#include "platform/chart/style.hpp"

namespace korva_free::chart {

// In points: the logical box of the text (all lines) and the distance from its top to the first
// baseline.
struct TextSize {
    double width = 0.0;
    double height = 0.0;
    double ascent = 0.0;
};

TextSize measure_text(const std::string& text, double size, FontWeight weight);

// The font family the chart layer sets every text in.
inline constexpr const char* kFontFamily = "DejaVu Sans";

}  // namespace korva_free::chart
