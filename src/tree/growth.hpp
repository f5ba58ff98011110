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
#include "tree/sorted_index.hpp"

namespace korva_free::tree {

struct GrownTree {
    std::unique_ptr<Node> root;
    int next_id = 1;  // one more than the largest node id of the tree
};

// Grows the subtree of the rows `row_indices` of `ref_ds` (`dataset` = those rows). The final tree is
// grown with inCV false; a cross-validation fold passes its fold matrix as both `dataset` and `ref_ds`.
// The split search's least-squares notices and the leaves' notes are written to `out`.
GrownTree build_tree(const GrowthSettings& settings, const SortedIndex& sorted_ix_dict,
                     const Eigen::MatrixXd& dataset, const std::vector<Eigen::Index>& row_indices,
                     const Eigen::MatrixXd& ref_ds, std::ostream& out, bool inCV = true, int curr_depth = 0,
                     double curr_R2 = 0, int node_id = 1);

}  // namespace korva_free::tree
