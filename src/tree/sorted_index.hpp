#pragma once
// The presorted index the split search reads (`sorted_ix_dict`): per predictor column of a reference
// matrix, the positions of its rows in ascending order of value, missing values last, equal values in
// row order.
#include <Eigen/Core>
#include <vector>

namespace korva_free::tree {

using SortedIndex = std::vector<std::vector<Eigen::Index>>;

// The index of every column of `reference` but the last (the target).
SortedIndex sorted_index(const Eigen::MatrixXd& reference);

// The index of `rows_ds`, whose row k is row rows[k] of the reference matrix that `ref_order` indexes.
// When `rows` ascend strictly (as every fold's training rows do) it is `ref_order` filtered to those
// rows and renumbered, which equals sorting `rows_ds` because equal values keep their order; otherwise
// `rows_ds` is sorted.
SortedIndex sorted_index_of_rows(const SortedIndex& ref_order, const std::vector<Eigen::Index>& rows,
                                 const Eigen::MatrixXd& rows_ds);

}  // namespace korva_free::tree
