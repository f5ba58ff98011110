/*
 * Turns colour texts into red, green, blue and alpha values between 0 and 1, and back into hex.
 * The constructor tries the forms in a fixed order: a leading '#' goes to parse_hex, then come
 * "none", the name table and finally a grey level. A text without '#' that fits none of them ends
 * in a ValueError.
 */
#include "platform/chart/color.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include <fmt/format.h>

#include "korva_free/errors.hpp"
#include "platform/text/text.hpp"

namespace korva_free::chart {
namespace {

struct NamedColor {
    // Written in lower case, because the constructor lowers its input before comparing.
    std::string_view name;
    std::uint32_t rgb;
};

// The CSS names charts use, with their CSS values.
constexpr std::array<NamedColor, 35> kNamed{{
    {"black", 0x000000},     {"white", 0xffffff},     {"gray", 0x808080},       {"grey", 0x808080},
    {"darkgray", 0xa9a9a9},  {"darkgrey", 0xa9a9a9},  {"dimgray", 0x696969},    {"dimgrey", 0x696969},
    {"lightgray", 0xd3d3d3}, {"lightgrey", 0xd3d3d3}, {"silver", 0xc0c0c0},     {"gainsboro", 0xdcdcdc},
    {"whitesmoke", 0xf5f5f5}, {"red", 0xff0000},      {"green", 0x008000},      {"blue", 0x0000ff},
    {"yellow", 0xffff00},    {"orange", 0xffa500},    {"purple", 0x800080},     {"navy", 0x000080},
    {"teal", 0x008080},      {"crimson", 0xdc143c},   {"darkred", 0x8b0000},    {"darkgreen", 0x006400},
    {"darkblue", 0x00008b},  {"steelblue", 0x4682b4}, {"skyblue", 0x87ceeb},    {"lightblue", 0xadd8e6},
    {"royalblue", 0x4169e1}, {"tomato", 0xff6347},    {"gold", 0xffd700},       {"seagreen", 0x2e8b57},
    {"firebrick", 0xb22222}, {"forestgreen", 0x228b22}, {"orangered", 0xff4500},
}};

// Returns -1 for anything that is not a hex digit, which parse_hex takes as the sign to reject the
// text.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void invalid(std::string_view text) {
    throw ValueError("Invalid colour: '" + std::string(text) + "'");
}

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa".
Rgba parse_hex(std::string_view text) {
    const std::string_view digits = text.substr(1);
    std::array<int, 8> d{};
    for (std::size_t i = 0; i < digits.size(); ++i)
        if ((d[i] = hex_digit(digits[i])) < 0) invalid(text);
    // Here i counts channels, not digits. A short form repeats its digit, which equals multiplying
    // by 17: the 8 in "#f80" gives 136, the same as the "88" in "#ff8800" (8 * 16 + 8).
    auto channel = [&](std::size_t i, bool doubled) {
        return (doubled ? d[i] * 17 : d[2 * i] * 16 + d[2 * i + 1]) / 255.0;
    };
    switch (digits.size()) {
        case 3: return {channel(0, true), channel(1, true), channel(2, true), 1.0};
        case 4: return {channel(0, true), channel(1, true), channel(2, true), channel(3, true)};
        case 6: return {channel(0, false), channel(1, false), channel(2, false), 1.0};
        case 8: return {channel(0, false), channel(1, false), channel(2, false), channel(3, false)};
        default: invalid(text);
    }
}


}  // namespace

Color::Color(std::string_view text) {
    if (!text.empty() && text.front() == '#') {
        rgba_ = parse_hex(text);
        return;
    }
    const std::string name = text::lower_case(text);
    if (name == "none") {
        // Alpha 0 is what makes it invisible; the black channels don't show.
        rgba_ = {0.0, 0.0, 0.0, 0.0};
        return;
    }
    for (const auto& named : kNamed)
        if (named.name == name) {
            rgba_ = {((named.rgb >> 16) & 0xff) / 255.0, ((named.rgb >> 8) & 0xff) / 255.0, (named.rgb & 0xff) / 255.0,
                     1.0};
            return;
        }
    // A grey level between 0 (black) and 1 (white), written as a number.
    double level = -1.0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), level);
    // The number must use up the whole text, so "0.5x" is refused, and NaN fails the range
    // comparisons.
    if (ec == std::errc() && end == name.data() + name.size() && level >= 0.0 && level <= 1.0) {
        rgba_ = {level, level, level, 1.0};
        return;
    }
    invalid(text);
}

Color Color::with_alpha(double alpha) const {
    Rgba out = rgba_;
    // Scales the existing alpha instead of replacing it: 0.5 applied to a half-transparent colour
    // gives 0.25, and "none" stays invisible.
    out.a = std::clamp(out.a * alpha, 0.0, 1.0);
    return Color(out);
}

std::string Color::hex() const {
    // Rounds to the nearest step, so 0.5 becomes 127.5 and then 128, written "80".
    auto byte = [](double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    std::string out = fmt::format("#{:02x}{:02x}{:02x}", byte(rgba_.r), byte(rgba_.g), byte(rgba_.b));
    // Opaque colours keep the six-digit form; "none" comes out as "#00000000".
    if (rgba_.a < 1.0) out += fmt::format("{:02x}", byte(rgba_.a));
    return out;
}

const std::vector<Color>& default_cycle() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Color> cycle = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                                             "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22", "#17becf"};
    return cycle;
}

}  // namespace korva_free::chart
