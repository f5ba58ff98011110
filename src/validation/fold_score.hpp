#pragma once
// The error ratio that rates a candidate depth on one test fold (residual over total sum of squares
// of the held-out targets, one minus the fold's R²) and the folds × depths tables that collect it.
// A table starts all NaN so that a skipped fold or an eliminated depth stays recognisable; every
// statistic taken over a table ignores those cells.
#include <Eigen/Core>

#include "korva_free/table.hpp"

namespace korva_free::validation {

// SSE / SST of `estimatedy` against `truey`, paired by position. ValueError "Constant y vector" when
// `truey` has more than one entry and no spread; a single-entry fold divides by zero (inf or NaN).
// Targets far from unit spread are scored on both vectors scaled by a power of two, so that their
// sums of squares neither underflow nor overflow.
double flat_cv_score(const Eigen::VectorXd& truey, const Eigen::VectorXd& estimatedy);

// The entries of a vector or matrix, row by row.
template <class Derived>
Eigen::VectorXd flattened(const Eigen::MatrixBase<Derived>& m) {
    Eigen::VectorXd flat(m.size());
    Eigen::Index k = 0;
    for (Eigen::Index i = 0; i < m.rows(); ++i)
        for (Eigen::Index j = 0; j < m.cols(); ++j) flat[k++] = m(i, j);
    return flat;
}

// Vectors, matrices and tables are flattened row by row first, so a one-column matrix pairs with a
// vector element by element.
template <class A, class B>
double cv_score(const Eigen::MatrixBase<A>& truey, const Eigen::MatrixBase<B>& estimatedy) {
    return flat_cv_score(flattened(truey), flattened(estimatedy));
}
double cv_score(const Table& truey, const Eigen::MatrixXd& estimatedy);

// An n × p table with every cell NaN.
Eigen::MatrixXd nanMatrix(Eigen::Index n, Eigen::Index p);

// Per column: the mean of its present cells, the population standard deviation of its present cells,
// and their count (NaN mean and spread for a column without any).
Eigen::VectorXd column_means(const Eigen::MatrixXd& table);
Eigen::VectorXd column_spreads(const Eigen::MatrixXd& table);
Eigen::VectorXi present_counts(const Eigen::MatrixXd& table);

// The smallest present entry; NaN when every entry is NaN.
double present_min(const Eigen::Ref<const Eigen::VectorXd>& v);

// The R² table of an error-ratio table: 1 − each cell, NaN kept.
Eigen::MatrixXd R2_table(const Eigen::MatrixXd& errors);

}  // namespace korva_free::validation
