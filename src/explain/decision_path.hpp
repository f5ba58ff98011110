#pragma once
// The opening of "How Your Prediction Was Made": the conditions of the tree that led the profile to
// its leaf, one per feature and direction (the deepest), in one sentence; the tree diagram with the
// path marked.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "explain/explanation_entry.hpp"
#include "explain/root_to_leaf_path.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

struct DecisionPath {
    std::vector<std::string> printout_list;  // the kept conditions, in the order they are told
    const Node* curr_node = nullptr;         // the node where the profile's walk ends
    std::optional<std::map<int, ValueDict>> summary{};  // the node summary the diagram was drawn from
};

// One condition per feature and direction code, the deepest on the path, listed by feature position
// from the highest to the lowest and within a feature in the order "≤", "NA≤", "NA>", "NA", ">". A
// path of one condition is kept as it is.
std::vector<std::string> reduced_conditions(const RootToLeafPath& path);

// "Your profile falls into a group with a, b and c."
std::string path_sentence(const std::vector<std::string>& conditions);

// The heading and introduction (outside summary mode), then for a tree the path: its sentence and
// diagram "Root-to-Leaf_path_" + (`filename` or today's date) + ".png" outside summary mode. A single
// root model keeps `leaf`, the node the closest-profile search found.
DecisionPath decision_path(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                           const Node& leaf);

}  // namespace korva_free::explain
