/*
 * Draws the leading rows of a score table as horizontal bars whose length and colour can come from
 * different columns. The rows are copied out in rank order and tested for NaN and for all zeros;
 * only then is a colour scale chosen from their extremes and the figure built, saved and shown.
 * Whether the chart is signed is read once at the start, because drawing a signed chart removes
 * the directions from the table.
 */
#include "importance/importance_bar_chart.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"

namespace korva_free::importance {
namespace {

constexpr std::size_t kShown = 10;

chart::LinearColormap scale_colors(std::initializer_list<const char*> colors) {
    std::vector<chart::Color> out;
    for (const char* c : colors) out.emplace_back(c);
    return chart::LinearColormap(out);
}

}  // namespace

chart::ColorScale bar_color_scale(bool signed_chart, double most_neg, double most_pos) {
    if (!signed_chart)
        return {.cmap = scale_colors({"#D0F5F3", "#19e6df", "#17CFC8", "#0ABAB5"}),
                .norm = chart::Normalize{0.0, most_pos}};
    if (most_neg >= 0.0)
        return {.cmap = scale_colors({"lightgray", "#FF0051"}), .norm = chart::Normalize{0.0, most_pos}};
    if (most_pos <= 0.0)
        return {.cmap = scale_colors({"#008BFB", "lightgray"}), .norm = chart::Normalize{most_neg, 0.0}};
    // Reached with values on both sides of zero. For -0.2 and 0.5 the limits become -0.5 and 0.5,
    // so equal magnitudes lie equally far from the grey centre.
    return {.cmap = scale_colors({"#008BFB", "lightgray", "#FF0051"}),
            .norm = chart::TwoSlopeNorm(std::min(most_neg, -most_pos), 0.0, std::max(-most_neg, most_pos))};
}

std::string importance_chart_title(const std::string& kind_, std::size_t p, bool signed_chart) {
    // A p of 10 still gives the plain prefix; 11 is the first to give "Top 10".
    const std::string prefix = p > kShown ? "KORVA™ Top 10 " : "KORVA™ ";
    return prefix + kind_ + " Variable Importance Scores" + (signed_chart ? " (Signed)" : "");
}

void plot_importance_bar_chart(ScoreTable& table, const std::string& kind_, std::size_t p,
                               const std::optional<std::string>& filename, std::ostream& out) {
    const bool signed_chart = table.is_signed();
    const std::vector<std::size_t>& order = table.order();
    const std::size_t shown = std::min(kShown, order.size());
    // Directions colour a signed chart and scores an unsigned one, while the bar lengths come from
    // signed_importance in both cases.
    const Eigen::VectorXd& tested_column = signed_chart ? table.colors() : table.importance();
    const Eigen::VectorXd bar_column = table.signed_importance();
    std::vector<double> tested, lengths, rows;
    std::vector<std::string> labels;
    for (std::size_t k = 0; k < shown; ++k) {
        const auto i = static_cast<Eigen::Index>(order[k]);
        tested.push_back(tested_column(i));
        lengths.push_back(bar_column(i));
        labels.push_back(table.names()[order[k]]);
        rows.push_back(static_cast<double>(k));
    }
    // Must come before minmax_element, whose ordering a NaN would break.
    if (std::any_of(tested.begin(), tested.end(), [](double v) { return std::isnan(v); })) {
        out << "⚠️ Some importance scores are not numbers, skipping plot.\n";
        return;
    }
    const auto [lo, hi] = std::minmax_element(tested.begin(), tested.end());
    // An empty table yields end iterators that must not be dereferenced; the zeros used instead
    // lead to the skip message below.
    const double most_neg = tested.empty() ? 0.0 : *lo, most_pos = tested.empty() ? 0.0 : *hi;
    if (!(most_neg < 0.0 || most_pos > 0.0)) {
        out << "All importance scores are zero, skipping plot.\n";
        return;
    }
    const chart::ColorScale scale = bar_color_scale(signed_chart, most_neg, most_pos);
    std::vector<chart::Color> colors;
    for (double v : tested) colors.push_back(scale(v));

    chart::Figure fig = chart::Figure::subplots(6.4, 4.8);
    chart::Axes& ax = fig.ax();
    if (signed_chart) {
        ax.add_colorbar(scale, 0.046, 0.04, "Direction (negative → positive)");
        // Comes after the directions were copied into tested and turned into colours. It changes
        // the caller's table, and the skipped charts above never get here.
        table.drop_colors();
    }
    ax.barh(rows, lengths, {.colors = colors});
    ax.set_yticks(rows, labels);
    // Row 0 is the best-ranked predictor, so the axis is flipped to put it at the top.
    ax.y.inverted = true;
    ax.spines = chart::Spines{.left = false, .right = false, .top = false};
    ax.set_title(importance_chart_title(kind_, p, signed_chart));
    ax.set_xlabel("Relative Importance");
    chart::save_png(fig, chart::file_name(kind_ + "_Importance_plot_", filename), {.dpi = 500.0, .bbox_tight = true});
    chart::show(fig);
}

}  // namespace korva_free::importance
