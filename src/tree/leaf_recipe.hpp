#pragma once
// A terminal node of a grown tree: its rows' filled and scaled predictors, the leaf model with its
// bounds, description-length pruning outside cross-validation, R², the F-test p-value and the
// top-correlated feature.
#include <Eigen/Core>
#include <iosfwd>
#include <memory>
#include <vector>

#include "korva_free/node.hpp"
#include "tree/growth_settings.hpp"

namespace korva_free::tree {

// `dataset` holds the node's rows (encoded predictors with missing values, target last), row i being
// row `row_indices[i]` of the tree's reference matrix. A leaf whose filled columns are all constant
// learns only its mean (and says so on `out` outside cross-validation). During
// cross-validation (`in_cv`) no leaf is pruned. Solver-convergence warnings are silenced while it runs.
// ValueError when `row_indices` and `dataset` disagree in length; estimator errors propagate.
std::unique_ptr<Node> build_leaf(const GrowthSettings& settings, const Eigen::MatrixXd& dataset,
                                 const std::vector<Eigen::Index>& row_indices, bool in_cv, int depth,
                                 int node_id, std::ostream& out);

// The solver tolerance of a node's leaf model: the option when it is a real number, else 1e-05 at depth 0,
// 0.0001 at depth 1 and 0.001 deeper.
double leaf_tolerance(const AutoOr<Number>& EN_tol, int depth);

}  // namespace korva_free::tree
