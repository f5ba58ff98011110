#include "explain/charts/feature_difference_bar.hpp"

#include <algorithm>
#include <cmath>

#include "explain/charts/chart_text.hpp"
#include "korva_free/errors.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::explain {
namespace {

double sign_of(double v) { return v > 0.0 ? 1.0 : v < 0.0 ? -1.0 : v; }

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
        colors.emplace_back(diffs[i] >= 0.0 ? kProfile2Color : kProfile1Color);
        magnitudes.push_back(std::abs(diffs[i]));
    }
    const double size_x = n > 0 ? std::min(std::max(18.0 / std::sqrt(static_cast<double>(n)), 7.0), 12.0) : 12.0;
    const double avg_abs_diff =
        linalg::pairwise_sum(magnitudes) / magnitudes.size();

    chart::Figure fig = chart::Figure::subplots(std::max(6.0, 0.6 * n), 4.0);
    chart::Axes& ax = fig.ax();
    const std::vector<chart::Rectangle> bars =
        ax.bar(x, diffs, {.colors = colors, .edgecolor = "black", .alpha = 0.8});
    const bool raises = std::any_of(diffs.begin(), diffs.end(), [](double d) { return d > 0.0; });
    const bool lowers = std::any_of(diffs.begin(), diffs.end(), [](double d) { return d < 0.0; });
    if (raises && lowers)
        ax.axhline(0.0, {.color = "gray", .linewidth = 1.0, .style = chart::LineStyle::dashed, .alpha = 0.7});
    ax.set_xticks(x, features, {.size = size_x, .rotation = 0.0, .ha = chart::HAlign::center});
    ax.set_ylabel("Effect on Prediction Difference", {.size = 11.0});
    ax.set_title("KORVA™ Effect on Prediction Difference by Feature", {.size = 14.0, .weight = chart::FontWeight::bold},
                 15.0);
    for (std::size_t i = 0; i < bars.size(); ++i) {
        const double v = diffs[i];
        ax.text(bars[i].x + bars[i].width / 2.0, v + sign_of(v) * 0.015 * avg_abs_diff, pyfmt::format(v, ".2f"),
                {.size = 7.0, .ha = chart::HAlign::center, .va = v >= 0.0 ? chart::VAlign::bottom : chart::VAlign::top});
    }
    if (n < p_root)
        fig.text(0.5, 0.01,
                 coverage_footnote(n, p_root, explained_diff,
                                   {.prefix = "", .over = "over ", .ending = "% of total prediction difference)"}),
                 {.size = 8.0, .color = "gray", .ha = chart::HAlign::center});
    fig.tight_layout({.rect = chart::Box::of(0.0, 0.05, 1.0, 1.0)});
    chart::save_png(fig, chart::file_name("Bar_chart_", filename), {.dpi = 300.0, .bbox_tight = true});
    chart::show(fig);
}

}  // namespace korva_free::explain
