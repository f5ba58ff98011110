#pragma once
// The centre a column is shifted by before a fit with an intercept: its mean (numpy's pairwise
// summation), or its value when every entry is equal, so that a constant column centres to exact
// zeros (its mean may be off by a rounding).
#include <Eigen/Core>

#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::linalg {

struct ColumnCentre {
    double value;
    bool constant;
};

inline ColumnCentre column_centre(const double* values, Eigen::Index n) {
    const double first = values[0];
    Eigen::Index i = 1;
    while (i < n && values[i] == first) ++i;
    if (i == n) return {first, true};
    return {pairwise_sum(values, n) / static_cast<double>(n), false};
}

}  // namespace korva_free::linalg
