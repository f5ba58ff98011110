#pragma once
// Growth of the regression tree by recursion: a node splits on the best admissible split while it has
// enough rows, depth and room for improvement, otherwise it becomes a leaf. Nodes are numbered in
// pre-order from the root's number.
#include <Eigen/Core>
#include <iosfwd>
#include <memory>
#include <vector>

#include "korva_free/node.hpp"
#include "tree/growth_settings.hpp"
#include "tree/node_rows.hpp"

namespace korva_free::tree {

struct GrownTree {
    std::unique_ptr<Node> root;
    int next_id = 1;  // one more than the largest node id of the tree
};

// Grows the subtree of `node`, whose own fit has R² `R2`, numbering it from `node_id`. The final tree
// is grown from the whole working matrix with in_cv false; a cross-validation fold passes its fold
// matrix as both `dataset` and `reference`. The split search's least-squares notices and the leaves'
// notes are written to `out`.
GrownTree build_tree(const GrowthSettings& settings, const NodeRows& node, std::ostream& out, double R2 = 0,
                     int node_id = 1);

}  // namespace korva_free::tree
