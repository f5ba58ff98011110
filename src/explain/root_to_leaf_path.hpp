#pragma once
// The root-to-leaf path of one profile: the split features it passes, the way it goes at each and a
// readable condition for each, root first, with the ids of the nodes passed, which the path-marked
// diagram draws in colour. Taking the path reads the tree and writes nothing to it.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korva_free/node.hpp"
#include "korva_free/table.hpp"

namespace korva_free::explain {

// An encoded profile: its values by column position (categories encoded, missing values NaN), or
// one number that stands for the split value at every node (a one-feature model).
using EncodedProfile = std::variant<double, Eigen::VectorXd>;

// The training data the condition texts read: predictor names, the stored predictors and the same
// rows encoded, and the categorical columns (none: every condition is numeric).
struct PathData {
    const std::vector<std::string>& colnamesX;
    const Table& X_train_copy;
    const Eigen::MatrixXd& X_encoded;
    const std::optional<std::vector<int>>& catvar;
    int rnd = 2;  // decimal places of thresholds in conditions
};

struct RootToLeafPath {
    std::vector<int> feat_ix_in_path;          // the split feature of each node passed
    std::vector<std::string> direction_list;   // "≤", ">", "NA", "NA≤" or "NA>"
    std::vector<std::string> printout_list;    // "age ≤ 3.14", "color in {a, b}", "age = NA", …
    std::vector<int> node_ids{};               // every node passed and, last, the node where the walk ends
    const Node* end = nullptr;                 // the node where the walk ends
};

// Walks `x` from `root` while the current node has a threshold; the walk ends at a leaf or at a split
// whose chosen child is absent. ValueError for a profile without the split column of a node.
RootToLeafPath get_root_to_leaf_path(const Node& root, const EncodedProfile& x, const PathData& data);

}  // namespace korva_free::explain
