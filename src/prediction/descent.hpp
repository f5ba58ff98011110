#pragma once
// The walk of one sample from a start node down the tree. Missing values are still missing here:
// they choose the branch by split type (type 1: missing left, present right; type 2: v <= t left,
// greater or missing right; type 3: missing or v <= t left, greater right).
#include <Eigen/Core>
#include <optional>

#include "korva_free/node.hpp"

namespace korva_free::prediction {

enum class Branch { left, right };

// The branch a split value takes at a node of `split_type`; none for a split type other than 1, 2, 3.
std::optional<Branch> route(int split_type, double value, double threshold);

// Why a walk ended at its node.
enum class DescentStop {
    terminal,            // the node passes the leaf test
    no_threshold,        // a split node without a threshold: no prediction
    unknown_split_type,  // a split type other than 1, 2 and 3: no prediction
    no_child,            // the chosen child is absent: an error
    no_split_column,     // the split column is absent or outside the row: an error
};

struct Descent {
    const Node* node;  // where the walk ended
    DescentStop stop;
};

// Walks `row` (`size` values) from `start`. A zero-dimensional sample (`scalar`) is its own split
// value at every node; otherwise a node reads the row's element at its `feature_index`.
Descent descend(const Node& start, const double* row, Eigen::Index size, bool scalar);

// True when the walk ended with an error rather than at a node that stops it.
inline bool is_error(DescentStop stop) { return stop == DescentStop::no_child || stop == DescentStop::no_split_column; }

}  // namespace korva_free::prediction
