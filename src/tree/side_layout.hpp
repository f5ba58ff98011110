#pragma once
// How the split search lays a node's rows out for one column: the centred (z, w) rows in the column's
// sorted order, present values first and the missing rows last, and a side of a candidate as the
// missing rows (or none) with a range of the present ones.
#include <Eigen/Core>

namespace korva_free::tree {

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The rows of one side in a column's sorted layout: a fixed block (the missing rows, or none) and
// the range that grows as the column is scanned.
struct SideRows {
    Eigen::Index fixed_begin = 0, fixed_end = 0, begin = 0, end = 0;
};

}  // namespace korva_free::tree
