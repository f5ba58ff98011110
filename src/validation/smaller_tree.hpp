#pragma once
// Pruning of a cross-validation fold tree to a smaller depth, in place: every split node at the
// target depth becomes a leaf refitted from the rows it kept while the tree grew (the leaf model of
// cross-validation, without description-length pruning). Its subtree stays attached, but prediction
// stops at it because it now carries a leaf mean and coefficients. Cuts compose deepest first.
#include "korva_free/node.hpp"
#include "tree/growth_settings.hpp"

namespace korva_free::validation {

struct PruningEffects {
    // A refit of a non-stationary series with enough rows models it unscaled: the caller's scaling
    // becomes "none" from then on.
    bool scaling_none = false;
};

// Refits the split nodes of `tree`'s subtree whose depth `d` equals `target_depth`; grown leaves (no
// `d`) and nodes above the target stay as they are. A node that kept the positions of its rows
// (`row_indices`) rather than the rows (`ds`) reads them from `reference`, the matrix the tree was grown
// on. Errors of the leaf model and the scaler propagate; ValueError for a node that kept neither, or
// positions outside `reference`.
PruningEffects make_smaller_tree(const tree::GrowthSettings& settings, Node& tree, int target_depth,
                                 const Eigen::MatrixXd& reference);

}  // namespace korva_free::validation
