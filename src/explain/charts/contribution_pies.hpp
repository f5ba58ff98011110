#pragma once
// The contribution pies of two profiles side by side ("Profile 1" left, "Profile 2" right). Colours
// are given once over the union of both label lists, so a feature has one colour in both pies; each
// pie has its own footnote. Static: always saved as "Pie_charts_<stem>.png", shown on request.
// Interactive: never written to disk.
#include <optional>
#include <string>
#include <vector>

#include "platform/chart/interactive.hpp"

namespace korva_free::explain {

struct ContributionPiesOptions {
    std::optional<std::string> filename{};
    bool plot = true;
};

void plot_pred_contribution_pies(const std::vector<std::string>& features1, const std::vector<std::string>& features2,
                                 const std::vector<double>& shap1, const std::vector<double>& shap2,
                                 double perc_explained1, double perc_explained2, int p_root,
                                 const ContributionPiesOptions& options = {});

struct ContributionPiesPlotlyOptions {
    std::optional<std::vector<std::string>> values1{};
    std::optional<std::vector<std::string>> values2{};
};

std::optional<chart::InteractiveFigure> plot_pred_contribution_pies_plotly(
    const std::vector<std::string>& features1, const std::vector<std::string>& features2,
    const std::vector<double>& shap1, const std::vector<double>& shap2, double perc_explained1,
    double perc_explained2, int p_root, const ContributionPiesPlotlyOptions& options = {});

// `make_footnote`: the footnote of one interactive pie; "All features displayed" when n is not below
// `p_root`.
std::string make_footnote(int n, double perc_explained, const std::string& label, int p_root);

// Profile 1's labels, then the labels only profile 2 has, in their order: the colour order of a pair.
std::vector<std::string> union_of_labels(const std::vector<std::string>& features1,
                                         const std::vector<std::string>& features2);

}  // namespace korva_free::explain
