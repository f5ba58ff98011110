#pragma once
// The waterfall chart of one explanation: a row per feature, largest contribution on top, each an
// arrow that carries the prediction from where the row below left it, so the chain starts at the base
// value E[f(X)] at the bottom and ends at the row's prediction f(x) at the top. Arrows pushing the
// prediction up are red, those pulling it down blue; each carries its signed value, inside the arrow
// when it fits and beside its head otherwise; a contribution of exactly 0 draws no arrow and its
// value in grey, without a sign. At most ten rows: with more features the nine largest
// are shown by name and the rest share one row "N other features".
#include <string>

#include "platform/chart/figure.hpp"
#include "platform/shapley/explainer.hpp"

namespace korva_free::shapley {

inline constexpr int max_waterfall_rows = 10;
inline constexpr const char* waterfall_up_color = "#e0294a";
inline constexpr const char* waterfall_down_color = "#1b7fd8";

// The chart of `explanation`: 8 inches wide and 0.5 inch per row plus 1.5 inches tall. The row labels
// read "value = name" from the explanation's display data.
chart::Figure waterfall_figure(const Explanation& explanation);

// Draws the chart, saves it as a PNG at `path` (500 dpi, tight bounding box), then shows it.
void plot_waterfall(const Explanation& explanation, const std::string& path);

}  // namespace korva_free::shapley
