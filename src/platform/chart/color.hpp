#pragma once
// Colours of the chart layer: red, green, blue and opacity in [0, 1], read from the texts charts give
// ("#FC0", "#004494", "#a6cef3cc", "gray", "lightgrey", "none") and written back as hex for
// interactive figures. An unknown text is refused where the colour is made, not when it is drawn.
#include <string>
#include <string_view>
#include <vector>

namespace korva_free::chart {

struct Rgba {
    double r = 0.0, g = 0.0, b = 0.0, a = 1.0;
    bool operator==(const Rgba&) const = default;
};

class Color {
public:
    Color() = default;  // black
    // "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" (either case), a CSS colour name, a grey level such as
    // "0.8", or "none" (fully transparent). Throws ValueError for anything else.
    Color(std::string_view text);  // NOLINT: implicit, so charts pass colour texts as they are
    Color(const char* text) : Color(std::string_view(text)) {}
    Color(const std::string& text) : Color(std::string_view(text)) {}
    explicit Color(Rgba rgba) : rgba_(rgba) {}

    const Rgba& rgba() const { return rgba_; }
    bool is_none() const { return rgba_.a == 0.0; }
    Color with_alpha(double alpha) const;  // the same colour at opacity alpha times its own
    std::string hex() const;               // "#rrggbb", or "#rrggbbaa" when not opaque

    bool operator==(const Color& other) const { return rgba_ == other.rgba_; }

private:
    Rgba rgba_{};
};

// The ten colours that series take in turn when a chart names none.
const std::vector<Color>& default_cycle();

}  // namespace korva_free::chart
