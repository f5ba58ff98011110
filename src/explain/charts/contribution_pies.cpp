/*
 * Draws two profiles' contribution pies side by side, as a saved static figure or an interactive
 * one. Both drawing functions first average the two feature counts and merge the two label lists,
 * so the text has one size and a feature keeps one colour across the pair. Shares, all-zero checks
 * and footnotes are then worked out per profile, so one pie may show a note while the other shows
 * slices.
 */
#include "explain/charts/contribution_pies.hpp"

#include <algorithm>

#include "explain/charts/chart_text.hpp"
#include "explain/charts/contribution_pie_parts.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"

namespace korva_free::explain {
namespace {

// One profile's inputs of the interactive pair.
struct Side {
    // These point at the caller's arguments and own nothing, so a Side must not outlive the call
    // that fills it.
    const std::vector<std::string>* features;
    const std::vector<double>* shap;
    const std::optional<std::vector<std::string>>* values;
    const char* name;
};

std::string profile_footnote(int n, int p_root, double perc_explained, const std::string& label) {
    return coverage_footnote(n, p_root, perc_explained, {.prefix = "", .over = ">", .ending = "% of " + label + "'s prediction)"});
}

}  // namespace

// First occurrences keep their order: Age, Income, Other and Age, Debt, Other merge to Age,
// Income, Other, Debt. Without duplicates each label has a single position, and so a single
// palette colour in both pies.
std::vector<std::string> union_of_labels(const std::vector<std::string>& features1,
                                         const std::vector<std::string>& features2) {
    std::vector<std::string> all;
    for (const auto* list : {&features1, &features2})
        for (const auto& label : *list)
            if (std::find(all.begin(), all.end(), label) == all.end()) all.push_back(label);
    return all;
}

// Returns text in both cases, unlike the static figure, which leaves the note out when every
// feature is shown. n equal to p_root already counts as complete.
std::string make_footnote(int n, double perc_explained, const std::string& label, int p_root) {
    if (n >= p_root) return "All features displayed";
    return profile_footnote(n, p_root, perc_explained, label);
}

void plot_pred_contribution_pies(const std::vector<std::string>& features1, const std::vector<std::string>& features2,
                                 const std::vector<double>& shap1, const std::vector<double>& shap2,
                                 double perc_explained1, double perc_explained2, int p_root,
                                 const ContributionPiesOptions& options) {
    const int n1 = shown_feature_count(features1), n2 = shown_feature_count(features2);
    // Dividing by 2.0 keeps the half: counts of 5 and 4 give 4.5 and a size of about 11.3.
    const double size = pie_label_size((n1 + n2) / 2.0);
    const std::vector<std::string> all = union_of_labels(features1, features2);
    chart::Figure fig = chart::Figure::subplots(12.0, 6.0, 1, 2);
    const chart::TextStyle pie_title{.size = 16.0, .weight = chart::FontWeight::bold};
    // Colours are looked up through the merged list. If each pie used its own list, the second
    // label of each would share a colour even when the two are different features.
    draw_contribution_pie(fig.ax(0), features1, shap1, slice_colors(features1, all), size);
    fig.ax(0).set_title("Profile 1", pie_title);
    draw_contribution_pie(fig.ax(1), features2, shap2, slice_colors(features2, all), size);
    fig.ax(1).set_title("Profile 2", pie_title);
    fig.set_suptitle(kPieTitle, {.size = 18.0, .weight = chart::FontWeight::bold}, 1.01);
    const chart::TextStyle note{.size = 9.0, .color = "gray", .ha = chart::HAlign::center};
    // Each note depends on its own profile's count, so one pie can carry a footnote while the
    // other has none.
    if (n1 < p_root) fig.text(0.25, 0.05, profile_footnote(n1, p_root, perc_explained1, "Profile 1"), note);
    if (n2 < p_root) fig.text(0.75, 0.05, profile_footnote(n2, p_root, perc_explained2, "Profile 2"), note);
    fig.tight_layout();
    chart::save_png(fig, chart::file_name("Pie_charts_", options.filename), {.dpi = 300.0, .bbox_tight = true});
    if (options.plot) chart::show(fig);
}

std::optional<chart::InteractiveFigure> plot_pred_contribution_pies_plotly(
    const std::vector<std::string>& features1, const std::vector<std::string>& features2,
    const std::vector<double>& shap1, const std::vector<double>& shap2, double perc_explained1,
    double perc_explained2, int p_root, const ContributionPiesPlotlyOptions& options) {
    const int n1 = shown_feature_count(features1), n2 = shown_feature_count(features2);
    const double outside_size = pie_label_size((n1 + n2) / 2.0);
    const std::vector<std::string> all = union_of_labels(features1, features2);
    chart::InteractiveFigure fig =
        chart::InteractiveFigure::make_subplots(1, 2, {{"domain", "domain"}}, {"Profile 1", "Profile 2"});
    // The order fixes the placement: entry k goes to column k + 1, since subplot columns count
    // from one, and is matched below with the footnote and position of the same index.
    const Side sides[2] = {{&features1, &shap1, &options.values1, "Profile 1"},
                           {&features2, &shap2, &options.values2, "Profile 2"}};
    for (int k = 0; k < 2; ++k)
        fig.add_trace(contribution_pie_trace({.labels = pie_labels(*sides[k].features, *sides[k].values),
                                              .shares = contribution_shares(*sides[k].shap),
                                              .colors = slice_colors(*sides[k].features, all),
                                              .name = sides[k].name,
                                              .contributions = *sides[k].shap,
                                              .outside_size = outside_size}),
                      1, k + 1);
    fig.update_layout({{"title", interactive_pie_title()},
                       {"showlegend", false},
                       {"margin", {{"t", 60}, {"b", 40}, {"l", 20}, {"r", 20}}},
                       {"template", "plotly_white"}});
    // Footnotes join the cell titles, which stay.
    const std::string notes[2] = {make_footnote(n1, perc_explained1, "Profile 1", p_root),
                                  make_footnote(n2, perc_explained2, "Profile 2", p_root)};
    // The footnotes and the all-zero notes share these horizontal positions, so both line up with
    // the pie they belong to.
    const double at[2] = {0.22, 0.78};
    for (int k = 0; k < 2; ++k)
        fig.add_annotation({{"text", notes[k]}, {"x", at[k]}, {"y", -0.1}, {"xref", "paper"}, {"yref", "paper"},
                            {"showarrow", false}, {"font", {{"size", 11}, {"color", "gray"}}}});
    // Each side is tested separately; its trace has already been added, with every share zero.
    for (int k = 0; k < 2; ++k)
        if (all_zero(*sides[k].shap))
            fig.add_annotation({{"text", kNoContributionNote}, {"x", at[k]}, {"y", 0.5}, {"xref", "paper"},
                                {"yref", "paper"}, {"showarrow", false}, {"font", {{"size", 12}, {"color", "gray"}}}});
    return chart::show_or_return(std::move(fig));
}

}  // namespace korva_free::explain
