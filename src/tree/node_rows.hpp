#pragma once
// The rows of one node as the split search and the growth read them: the node's own matrix, where its
// rows sit in the matrix the tree is grown on, that matrix's presorted index, and the node's place in
// the growth (inside a cross-validation fold or not, its depth).
#include <Eigen/Core>
#include <vector>

#include "tree/sorted_index.hpp"

namespace korva_free::tree {

struct NodeRows {
    const Eigen::MatrixXd& dataset;         // the node's rows: predictors with missing values, target last
    const std::vector<Eigen::Index>& rows;  // row i of `dataset` is row rows[i] of `reference`
    const Eigen::MatrixXd& reference;       // the matrix the tree is grown on
    const SortedIndex& sorted;              // the sort orders of `reference`'s predictor columns
    bool in_cv;                             // grown in a cross-validation fold: thinner thresholds, no pruning
    int depth;                              // 0 at the root

    int num_features() const { return static_cast<int>(dataset.cols()) - 1; }
};

}  // namespace korva_free::tree
