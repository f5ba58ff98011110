#pragma once
// The candidates of one column in a node, shared by both split searches: the node's values in sorted
// order read through the tree's presorted index, their distinct values, the thinning rule and the
// midpoint thresholds.
#include <Eigen/Core>
#include <optional>
#include <vector>

namespace korva_free::tree {

// Distinct values of an ascending sequence whose missing values come last: ascending, with at most
// one NaN, placed last.
Eigen::VectorXd get_unique_values(const Eigen::Ref<const Eigen::VectorXd>& sorted_list);

// Whether a column's distinct values are thinned to every second one. `num_unique_vals` counts the
// missing marker.
bool should_skip(Eigen::Index num_unique_vals, int num_features, bool in_cv, int depth, int max_depth);

// Marks the rows of a node in its reference matrix: true at `row_indices`.
std::vector<char> node_membership(const std::vector<Eigen::Index>& row_indices, Eigen::Index ref_rows);

// The node's rows in ascending order of one column (missing values last), as positions in the
// reference matrix, read from the column's presorted order through the membership marks.
std::vector<Eigen::Index> node_sorted_rows(const std::vector<Eigen::Index>& sorted_order,
                                           const std::vector<char>& membership, Eigen::Index node_rows);

// The thresholds of a column whose node values are `sorted_values` (ascending, missing last):
// none when it has at most one distinct value (the missing marker counts); otherwise the midpoints of
// consecutive distinct present values, thinned to every second value first unless the column is
// categorical. `has_missing` tells whether the node holds missing values in the column.
struct ColumnThresholds {
    bool offers_candidates = false;
    bool has_missing = false;
    std::vector<double> thresholds;
};
ColumnThresholds column_thresholds(const Eigen::Ref<const Eigen::VectorXd>& sorted_values, bool categorical,
                                   int num_features, bool in_cv, int depth, int max_depth);


}  // namespace korva_free::tree
