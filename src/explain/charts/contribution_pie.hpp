#pragma once
// The contribution pie of one prediction: each slice one feature's share of the total absolute
// contribution, static (always saved as "Pie_chart_<stem>.png", shown on request) or interactive
// (hover shows the signed contribution; never written to disk). A last label containing "Other" is
// the remainder slice of the features left out and does not count as a shown feature.
#include <optional>
#include <string>
#include <vector>

#include "platform/chart/interactive.hpp"

namespace korva_free::explain {

struct ContributionPieOptions {
    std::optional<std::string> filename{};  // file-name stem; None: today's date
    bool plot = true;                       // show the chart after saving it
};

// `p_root`: the number of predictors the model was trained on; fewer shown features get a footnote.
void plot_pred_contribution_pie(const std::vector<std::string>& features, const std::vector<double>& shap_vals,
                                double perc_explained, int p_root, const ContributionPieOptions& options = {});

struct ContributionPiePlotlyOptions {
    std::optional<std::vector<std::string>> values{};  // display value text per feature, shown in the labels
};

// Returns the figure when a web-application framework is loaded; otherwise shows it and returns nothing.
std::optional<chart::InteractiveFigure> plot_pred_contribution_pie_plotly(
    const std::vector<std::string>& features, const std::vector<double>& shap_values, double perc_explained,
    int p_root, const ContributionPiePlotlyOptions& options = {});

}  // namespace korva_free::explain
