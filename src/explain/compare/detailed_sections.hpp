#pragma once
// The three sections of the detailed comparison: the root-to-leaf paths of both profiles with their
// path-marked tree diagrams (a tree only), the linear models of their leaves, and the further charts
// (the bar chart of the effects and one Shapley waterfall per profile).
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "explain/compare/comparison_entry.hpp"
#include "explain/compare/difference_effects.hpp"
#include "explain/compare/prediction_difference.hpp"
#include "explain/root_to_leaf_path.hpp"

namespace korva_free::explain {

// One condition per feature and direction code, the deepest on the path, by ascending feature
// position and within a feature in the code points' order (">", "NA", "NA>", "NA≤", "≤"); `reversed`
// lists them the other way round. A path of one condition is kept as it is.
std::vector<std::string> path_conditions(const RootToLeafPath& path, bool reversed);

// The line of one profile's path: `intro` + "a, b and c" + " (Node ID: " + leaf + ")."
std::string path_line(const std::string& intro, const std::vector<std::string>& conditions, int leaf);

// The sections, in detailed mode only. Returns the node summary the last path diagram was drawn
// from; none when no diagram was drawn.
std::optional<std::map<int, ValueDict>> detailed_sections(const KORVASettings& settings, const KORVAState& state,
                                                          const ComparisonInputs& inputs,
                                                          const PredictionDifference& difference,
                                                          const DifferenceEffects& effects,
                                                          const std::optional<ProfileShapley>& shap);

}  // namespace korva_free::explain
