#pragma once
// Each profile's own prediction drivers: its Shapley values selected to min(prop_explained, 0.9) of
// their total (at most seven, never one left out alone) with the rest in one "Other (n)" slice, the
// two contribution pies side by side, and the sentence that compares the two rankings.
#include <optional>
#include <string>
#include <vector>

#include "explain/compare/comparison_entry.hpp"
#include "explain/compare/difference_effects.hpp"

namespace korva_free::explain {

// One profile's pie: the kept features' names, signed Shapley values and raw values (as shown on the
// interactive pie), then the "Other (n)" slice with the left-out magnitude when the kept share is
// below 100 %.
struct PieSlices {
    std::vector<std::string> names;
    std::vector<double> values;
    std::vector<std::string> shown_values;
    double perc_explained = 100.0;  // whole percent of the total magnitude, rounded down
};
PieSlices pie_slices(const ComparisonInputs& inputs, const Eigen::VectorXd& shap_vals, const ValueList& x_array);

// "Takeaway: Both profiles share …" or "… differ in how important …" ("🔸 " in summary mode).
std::string ranking_sentence(const ComparisonInputs& inputs, const std::vector<std::string>& ranking1,
                             const std::vector<std::string>& ranking2);

// The section: none (and nothing printed) beyond the explainer's budget. Reuses the Shapley values of
// the effects when they were computed there, else computes them; returns them for the waterfalls.
std::optional<ProfileShapley> profile_importance(const KORVASettings& settings, const KORVAState& state,
                                                 const ComparisonInputs& inputs, std::optional<ProfileShapley> shap);

}  // namespace korva_free::explain
