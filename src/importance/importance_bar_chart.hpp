#pragma once
// The importance bar chart: the ten best-ranked predictors as horizontal bars, coloured by a teal
// scale of the score (unsigned) or by the direction of each effect on a grey-centred red/blue scale
// with a colour bar (signed), saved as "<Kind>_Importance_plot_<name or date>.png" at 500 dpi.
#include <iosfwd>
#include <optional>
#include <string>

#include "importance/score_table.hpp"
#include "platform/chart/colormap.hpp"

namespace korva_free::importance {

// The colour scale of the bars from the smallest and largest tested value: the signed scales
// "gray_to_red" (0 … most_pos), "blue_to_gray" (most_neg … 0) or "blue_gray_red" (two slopes from
// −M through 0 to M, M the larger magnitude), or the unsigned "teal_gradient" (0 … most_pos).
chart::ColorScale bar_color_scale(bool signed_chart, double most_neg, double most_pos);

// Draws, saves and shows the chart of the table's first ten rows; `p` decides whether the title says
// "Top 10". When every tested value (the directions of a signed table, else the scores) is zero it
// prints "All importance scores are zero, skipping plot." instead, and when one is not a number a
// caution line. A drawn signed chart drops the directions from the table.
void plot_importance_bar_chart(ScoreTable& table, const std::string& kind_, std::size_t p,
                               const std::optional<std::string>& filename, std::ostream& out);

// The chart's title.
std::string importance_chart_title(const std::string& kind_, std::size_t p, bool signed_chart);

}  // namespace korva_free::importance
