/*
 * Draws two profiles as a static dumbbell figure whose rows follow the size of the gap between the
 * two values. The drawing code first gets a permutation from the ordering function, then copies
 * the names and both value lists through it, so that names, points and row numbers stay in step.
 * Bars, points, footnote and legend are added before the layout is tightened, and the figure is
 * saved before it is shown.
 */
#include "explain/charts/dumbbell_chart.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "explain/charts/chart_text.hpp"
#include "korva_free/errors.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"

namespace korva_free::explain {

// With values1 {0.1, 0.5, 0.9} and values2 {0.3, 0.5, 0.2} the gaps are 0.2, 0 and 0.7; ascending
// that is 1, 0, 2, and reversed 2, 0, 1.
std::vector<std::size_t> dumbbell_order(const std::vector<double>& values1, const std::vector<double>& values2) {
    if (values1.size() != values2.size()) throw ValueError("values1 and values2 must have the same length");
    std::vector<double> gaps;
    for (std::size_t i = 0; i < values1.size(); ++i) gaps.push_back(std::abs(values1[i] - values2[i]));
    std::vector<std::size_t> order(gaps.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Ascending with missing gaps last, as an index sort does; then reversed.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        // A plain `<` would make a NaN gap equivalent to every number, which breaks the strict
        // weak ordering the sort requires. Here NaN ranks above all numbers and equal to other
        // NaNs.
        return std::isnan(gaps[b]) ? !std::isnan(gaps[a]) : gaps[a] < gaps[b];
    });
    std::reverse(order.begin(), order.end());
    return order;
}

void plot_dumbbell(const std::vector<std::string>& features, const std::vector<double>& values1,
                   const std::vector<double>& values2, double explained_diff, const std::string& title, int p_root,
                   const std::optional<std::string>& filename) {
    // Only values1 is compared with the names; dumbbell_order compares values2 with values1, so
    // all three lengths agree before the lists are indexed.
    if (features.size() != values1.size()) throw ValueError("features and values1 must have the same length");
    const std::vector<std::size_t> order = dumbbell_order(values1, values2);
    std::vector<std::string> names;
    std::vector<double> v1, v2, rows;
    for (std::size_t i = 0; i < order.size(); ++i) {
        names.push_back(features[order[i]]);
        v1.push_back(values1[order[i]]);
        v2.push_back(values2[order[i]]);
        rows.push_back(static_cast<double>(i));
    }
    const auto n = static_cast<int>(names.size());

    chart::Figure fig = chart::Figure::subplots(6.0, 0.5 * n + 3.0);
    chart::Axes& ax = fig.ax();
    for (std::size_t i = 0; i < rows.size(); ++i)
        ax.plot({v1[i], v2[i]}, {rows[i], rows[i]}, {.color = chart::Color("gray"), .linewidth = 1.5, .zorder = 1.0});
    ax.scatter(v1, rows, {.color = chart::Color(kProfile1Color), .area = 70.0, .label = "Profile 1", .zorder = 2.0});
    ax.scatter(v2, rows, {.color = chart::Color(kProfile2Color), .area = 70.0, .label = "Profile 2", .zorder = 2.0});
    ax.set_yticks(rows, names);
    // Row 0 holds the widest gap, and without the inversion it would sit at the bottom.
    ax.y.inverted = true;
    ax.set_xlabel("Scaled feature value");
    ax.set_title(title, {.size = 12.0, .weight = chart::FontWeight::bold}, 10.0);
    if (n < p_root)
        fig.text(0.5, 0.0,
                 coverage_footnote(n, p_root, explained_diff,
                                   {.prefix = "", .over = "over ", .ending = "% of total scaled feature difference)"}),
                 {.size = 8.0, .color = "gray", .ha = chart::HAlign::center});
    ax.legend = chart::LegendSpec{.frameon = false};
    fig.tight_layout();
    chart::save_png(fig, chart::file_name("Dumbbell_plot_", filename), {.dpi = 300.0, .bbox_tight = true});
    chart::show(fig);
}

}  // namespace korva_free::explain
