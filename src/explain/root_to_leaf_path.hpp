#pragma once
// The root-to-leaf path of one profile: the split features it passes, the way it goes at each and a
// readable condition for each, root first. Taking the path marks every node passed as visited (the
// path-marked diagram reads the marks through the node summary); the reset walks the same path and
// clears them. `MarkedPath` holds the marks for a scope and clears them on every exit.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korva_free/korva_state.hpp"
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
};

// Walks `x` from `root` while the current node has a threshold, setting `visited` on every node
// passed and on the node where the walk ends (a leaf, or a split whose chosen child is absent).
// ValueError for a profile without the split column of a node (that node stays marked: reset it).
RootToLeafPath get_root_to_leaf_path(Node& root, const EncodedProfile& x, const PathData& data);

// Clears `visited` along the path of `x` (the same profile as the path whose marks it clears) and
// returns the node where the walk ended. Never throws: a node whose split value the profile lacks
// ends the walk there.
Node& reset_visited_status(Node& root, const EncodedProfile& x) noexcept;

// The path of `x`, marked while the object lives: the marks are cleared when it is destroyed,
// also when the scope is left by an error, and when taking the path fails half-way.
class MarkedPath {
public:
    MarkedPath(Node& root, EncodedProfile x, const PathData& data);
    ~MarkedPath();
    MarkedPath(const MarkedPath&) = delete;
    MarkedPath& operator=(const MarkedPath&) = delete;

    const RootToLeafPath& path() const { return path_; }

private:
    Node& root_;
    EncodedProfile x_;
    RootToLeafPath path_;
};

// A diagram drawn while a path is marked rebuilds the model's node summary with the marks; held
// around a `MarkedPath`, this brings the summary's "visit" entries back in line with the nodes once
// the marks are gone, also on an error.
class SummaryVisitSync {
public:
    explicit SummaryVisitSync(KORVAState& state) : state_(state) {}
    ~SummaryVisitSync();
    SummaryVisitSync(const SummaryVisitSync&) = delete;
    SummaryVisitSync& operator=(const SummaryVisitSync&) = delete;

private:
    KORVAState& state_;
};

}  // namespace korva_free::explain
