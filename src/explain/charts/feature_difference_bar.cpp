/*
 * Draws one bar per feature at positions 0, 1, 2 and so on, and writes each value beyond its bar's
 * end. Colours, magnitudes, label anchors and texts are gathered in input order, so index i means
 * the same feature in all of them. The vertical limits are settled last: once the layout is
 * tightened, they are widened if a label would come too near the frame, and the figure is then
 * saved and shown.
 */
#include "explain/charts/feature_difference_bar.hpp"

#include <algorithm>
#include <cmath>

#include "explain/charts/chart_text.hpp"
#include "korva_free/errors.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"
#include "platform/chart/layout.hpp"
#include "platform/chart/text_metrics.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::explain {
namespace {

constexpr double kLabelSize = 7.0;
constexpr double kLabelGapPoints = 1.0;  // between a value label's box and the frame

// Zero and NaN come back unchanged, so the label of a zero bar is anchored at 0 exactly.
double sign_of(double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : v; }

// The view of the bars as the axes takes it: their span from 0 with 5 % margins, a margin never
// crossing the bars' baseline at 0.
std::pair<double, double> bar_view(const std::vector<double>& diffs) {
    // Starting both ends at 0 keeps the baseline in view, and NaN values are passed over because
    // they fail the comparisons in min and max. Diffs {2, -1} give a margin of 0.15 and the view
    // -1.15 to 2.15; {2, 1} give 0 to 2.1.
    double lo = 0.0, hi = 0.0;
    for (double v : diffs) lo = std::min(lo, v), hi = std::max(hi, v);
    const double margin = 0.05 * (hi - lo);
    return {lo < 0.0 ? lo - margin : lo, hi > 0.0 ? hi + margin : hi};
}

// Widens the view of the laid-out axes where a value label would come nearer to the frame than the
// gap matplotlib leaves beside its own labels (its text boxes are shorter than these).
void keep_labels_inside(chart::Figure& fig, const std::vector<double>& diffs, const std::vector<double>& anchors,
                        const std::vector<std::string>& texts) {
    auto [lo, hi] = bar_view(diffs);
    // With no bars, or with zeros alone, the view has no height and no scale can be derived, so
    // the limits stay as they are.
    if (!(hi > lo)) return;
    const double box_height = chart::lay_out(fig).axes_boxes.at(0).height();
    std::vector<double> reach;  // each label's box and the gap, in inches
    for (const std::string& text : texts)
        reach.push_back((chart::measure_text(text, kLabelSize, chart::FontWeight::normal).height + kLabelGapPoints) /
                        chart::kPointsPerInch);
    bool widened = false;
    // The room a label needs depends on the scale, which depends on the room: a few rounds settle it.
    for (int round = 0; round < 4; ++round) {
        // Data units per inch under the current view. For a view of 0 to 2.1 on 3 inches this is
        // 0.7, so a label reaching 0.15 inch from anchor 2.03 needs 2.135. Raising the top to that
        // makes the scale coarser, and the next round asks for slightly more.
        const double per_inch = (hi - lo) / box_height;
        double need_lo = lo, need_hi = hi;
        for (std::size_t i = 0; i < diffs.size(); ++i) {
            // This test must match the vertical alignment chosen for the labels: text of values
            // from 0 up grows upwards from its anchor, other text downwards.
            if (diffs[i] >= 0.0) need_hi = std::max(need_hi, anchors[i] + reach[i] * per_inch);
            else need_lo = std::min(need_lo, anchors[i] - reach[i] * per_inch);
        }
        // The needs start from the current limits and can only move outwards, so equality means
        // that every label fits.
        if (need_hi <= hi && need_lo >= lo) break;
        lo = need_lo, hi = need_hi, widened = true;
    }
    // Limits are set only after a widening; otherwise the axes keep their automatic view.
    if (widened) fig.ax().y.limits = std::pair{lo, hi};
}

}  // namespace

void plot_feature_differences_bar(const std::vector<std::string>& features, const std::vector<double>& diffs,
                                  double explained_diff, int p_root, const std::optional<std::string>& filename) {
    if (features.size() != diffs.size()) throw ValueError("features and diffs must have the same length");
    const auto n = static_cast<int>(features.size());
    std::vector<double> x;
    std::vector<chart::Color> colors;
    std::vector<double> magnitudes;
    for (std::size_t i = 0; i < diffs.size(); ++i) {
        x.push_back(static_cast<double>(i));
        // Zero takes the colour of the raising effects, in line with its label being placed above
        // the baseline.
        colors.emplace_back(diffs[i] >= 0.0 ? kProfile2Color : kProfile1Color);
        magnitudes.push_back(std::abs(diffs[i]));
    }
    // The font size shrinks with the square root of the count and is held between 7 and 12: 1
    // feature gives 18, cut to 12; 4 give 9; 9 give 6, lifted to 7. The test on n avoids a
    // division by zero.
    const double size_x = n > 0 ? std::min(std::max(18.0 / std::sqrt(static_cast<double>(n)), 7.0), 12.0) : 12.0;
    // Sets the scale of the label offset below. It has no meaning for an empty list, but is then
    // never read, as there are no bars to label.
    const double avg_abs_diff =
        linalg::pairwise_sum(magnitudes) / magnitudes.size();

    chart::Figure fig = chart::Figure::subplots(std::max(6.0, 0.6 * n), 4.0);
    chart::Axes& ax = fig.ax();
    const std::vector<chart::Rectangle> bars =
        ax.bar(x, diffs, {.colors = colors, .edgecolor = "black", .alpha = 0.8});
    // The dashed zero line is drawn only if bars lie on both sides of it.
    const bool raises = std::any_of(diffs.begin(), diffs.end(), [](double d) { return d > 0.0; });
    const bool lowers = std::any_of(diffs.begin(), diffs.end(), [](double d) { return d < 0.0; });
    if (raises && lowers)
        ax.axhline(0.0, {.color = "gray", .linewidth = 1.0, .style = chart::LineStyle::dashed, .alpha = 0.7});
    ax.set_xticks(x, features, {.size = size_x, .rotation = 0.0, .ha = chart::HAlign::center});
    ax.set_ylabel("Effect on Prediction Difference", {.size = 11.0});
    ax.set_title("KORVA™ Effect on Prediction Difference by Feature", {.size = 14.0, .weight = chart::FontWeight::bold},
                 15.0);
    std::vector<double> anchors;
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double v = diffs[i];
        // The offset is 1.5 % of the mean magnitude, equal for all non-zero bars whatever their
        // height. Diffs 2 and -1 have mean magnitude 1.5, so the anchors are 2.0225 and -1.0225.
        anchors.push_back(v + sign_of(v) * 0.015 * avg_abs_diff);
        texts.push_back(pyfmt::format(v, ".2f"));
        ax.text(bars[i].x + bars[i].width / 2.0, anchors.back(), texts.back(),
                {.size = kLabelSize, .ha = chart::HAlign::center,
                 .va = v >= 0.0 ? chart::VAlign::bottom : chart::VAlign::top});
    }
    if (n < p_root)
        fig.text(0.5, 0.01,
                 coverage_footnote(n, p_root, explained_diff,
                                   {.prefix = "", .over = "over ", .ending = "% of total prediction difference)"}),
                 {.size = 8.0, .color = "gray", .ha = chart::HAlign::center});
    // The bottom 5 % of the figure is kept clear of the axes for the footnote, which is placed at
    // height 0.01.
    fig.tight_layout({.rect = chart::Box::of(0.0, 0.05, 1.0, 1.0)});
    // Must follow the tight layout, since the inches available per data unit depend on the final
    // height of the axes.
    keep_labels_inside(fig, diffs, anchors, texts);
    chart::save_png(fig, chart::file_name("Bar_chart_", filename), {.dpi = 300.0, .bbox_tight = true});
    chart::show(fig);
}

}  // namespace korva_free::explain
