/*
 * Draws the static pie on an axes and builds the JSON trace, labels and title of the interactive
 * one. The static route computes the shares itself and handles the all-zero case, whereas the
 * interactive route receives ready shares in a PieTraceSpec and leaves that case to its caller.
 */
#include "explain/charts/contribution_pie_parts.hpp"

#include "explain/charts/chart_text.hpp"

namespace korva_free::explain {

void draw_contribution_pie(chart::Axes& axes, const std::vector<std::string>& features,
                           const std::vector<double>& contributions, const std::vector<std::string>& colors,
                           double label_size) {
    if (all_zero(contributions)) {
        // No shares exist: a note instead of a pie of undefined slices.
        axes.axis_on = false;
        axes.text(0.5, 0.5, kNoContributionNote,
                  {.size = 12.0, .color = "gray", .ha = chart::HAlign::center, .va = chart::VAlign::center},
                  chart::Coords::axes);
        return;
    }
    // pie returns positions in axes.texts, one list for the labels and one for the percentages, so
    // the size of 12 given here can be replaced separately below: a label_size of 14 makes the
    // percentages 12.6.
    const chart::PieParts parts =
        axes.pie(contribution_shares(contributions),
                 {.labels = features, .colors = {colors.begin(), colors.end()}, .autopct = percent_label,
                  .startangle = 90.0, .counterclock = false, .text_size = 12.0});
    for (std::size_t i : parts.texts) axes.texts[i].style.size = label_size;
    for (std::size_t i : parts.autotexts) axes.texts[i].style.size = 0.9 * label_size;
}

std::vector<std::string> pie_labels(const std::vector<std::string>& features,
                                    const std::optional<std::vector<std::string>>& values) {
    if (!values) return features;
    std::vector<std::string> labels;
    // The double bound keeps both indexes in range when the lists differ in length.
    for (std::size_t i = 0; i < features.size() && i < values->size(); ++i)
        labels.push_back(features[i] + " (" + (*values)[i] + ")");
    return labels;
}

// The hover box reads customdata slice by slice, so contributions must follow the order of labels
// and shares. The empty extra tag hides the second hover box, where the trace name would appear.
nlohmann::json contribution_pie_trace(const PieTraceSpec& spec) {
    return {{"type", "pie"},
            {"labels", spec.labels},
            {"values", spec.shares},
            {"direction", "clockwise"},
            {"marker", {{"colors", spec.colors}, {"line", {{"color", "white"}, {"width", 1}}}}},
            {"name", spec.name},
            {"hovertemplate", "<b>%{label}</b><br>Contribution: %{customdata:.2f}<extra></extra>"},
            {"customdata", spec.contributions},
            {"textinfo", "percent"},
            {"textfont", {{"size", spec.outside_size}}},
            {"insidetextfont", {{"size", 0.9 * spec.outside_size}, {"color", "black"}}},
            {"textposition", "inside"},
            {"showlegend", false}};
}

nlohmann::json interactive_pie_title() {
    return {{"text", kPieTitle},
            {"x", 0.5},
            {"xanchor", "center"},
            {"font", {{"size", 20}, {"color", "black"}, {"family", "Arial"}, {"weight", "bold"}}}};
}

}  // namespace korva_free::explain
