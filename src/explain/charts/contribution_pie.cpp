/*
 * Builds one prediction's contribution pie either as a saved static picture or as an interactive
 * figure. Both take the same path: count the shown features, size the text from that count, draw
 * every slice including the remainder, then add a footnote when features were left out. Neither
 * function keeps state between calls.
 */
#include "explain/charts/contribution_pie.hpp"

#include "explain/charts/chart_text.hpp"
#include "explain/charts/contribution_pie_parts.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"

namespace korva_free::explain {
namespace {

// The static and the interactive footnote differ in their ending alone, so the caller supplies it.
std::string single_pie_footnote(int n, int p_root, double perc_explained, const char* ending) {
    return coverage_footnote(n, p_root, perc_explained, {.prefix = "", .over = "over ", .ending = ending});
}

}  // namespace

void plot_pred_contribution_pie(const std::vector<std::string>& features, const std::vector<double>& shap_vals,
                                double perc_explained, int p_root, const ContributionPieOptions& options) {
    const int n = shown_feature_count(features);
    const double size = pie_label_size(n);
    chart::Figure fig = chart::Figure::subplots(6.0, 6.0);
    // The list serves as its own palette order, so every colour lookup succeeds.
    draw_contribution_pie(fig.ax(), features, shap_vals, slice_colors(features, features), size);
    fig.set_suptitle(kPieTitle, {.size = 18.0, .weight = chart::FontWeight::bold}, 1.0);
    if (n < p_root)
        fig.text(0.5, 0.05, single_pie_footnote(n, p_root, perc_explained, "% of this prediction)"),
                 {.size = 9.0, .color = "gray", .ha = chart::HAlign::center});
    fig.tight_layout();
    // Saving comes before showing and does not depend on options.plot.
    chart::save_png(fig, chart::file_name("Pie_chart_", options.filename), {.dpi = 300.0, .bbox_tight = true});
    if (options.plot) chart::show(fig);
}

std::optional<chart::InteractiveFigure> plot_pred_contribution_pie_plotly(
    const std::vector<std::string>& features, const std::vector<double>& shap_values, double perc_explained,
    int p_root, const ContributionPiePlotlyOptions& options) {
    const int n = shown_feature_count(features);
    chart::InteractiveFigure fig;
    // Shares set the slice sizes and carry no sign; the signed contributions travel alongside for
    // the hover text.
    fig.add_trace(contribution_pie_trace({.labels = pie_labels(features, options.values),
                                          .shares = contribution_shares(shap_values),
                                          .colors = slice_colors(features, features),
                                          .name = "Profile",
                                          .contributions = shap_values,
                                          .outside_size = pie_label_size(n)}));
    fig.update_layout({{"title", interactive_pie_title()},
                       {"showlegend", false},
                       {"margin", {{"t", 60}, {"b", 40}, {"l", 20}, {"r", 20}}},
                       {"template", "plotly_white"}});
    // n excludes the remainder slice: nine features plus "Other" with p_root = 20 give n = 9 and a
    // footnote.
    if (n < p_root)
        fig.add_annotation({{"text", single_pie_footnote(n, p_root, perc_explained, "% of the prediction)")},
                            {"x", 0.5}, {"y", -0.1}, {"xref", "paper"}, {"yref", "paper"}, {"showarrow", false},
                            {"font", {{"size", 12}, {"color", "gray"}}}});
    // The trace is added even when its shares are all zero, so this centred note is what tells the
    // reader why no slices appear.
    if (all_zero(shap_values))
        fig.add_annotation({{"text", kNoContributionNote}, {"x", 0.5}, {"y", 0.5}, {"xref", "paper"},
                            {"yref", "paper"}, {"showarrow", false}, {"font", {{"size", 14}, {"color", "gray"}}}});
    return chart::show_or_return(std::move(fig));
}

}  // namespace korva_free::explain
