#pragma once
// Minimum-norm least squares by the divide-and-conquer SVD (gelsd), as numpy.linalg.lstsq and
// scipy.linalg.lstsq compute it.
#include <Eigen/Core>

#include <optional>
#include <type_traits>

namespace korva_free::linalg {

template <class Solution>
struct LstsqResult {
    Solution solution;                // the minimum-norm solution, one column per right-hand side
    Eigen::VectorXd residuals;        // squared residual norm per right-hand side when A is tall and of
                                      // full column rank, empty otherwise (numpy's rule)
    Eigen::Index rank = 0;            // effective rank under the cut-off
    Eigen::VectorXd singular_values;  // in decreasing order, min(m, n) of them
};

// Singular values at or below rcond × the largest count as zero. Without rcond the cut-off is
// machine precision × max(m, n), numpy's rcond=None; pass machine precision itself for scipy's
// default. "SVD did not converge in Linear Least Squares" for non-finite input or an SVD that fails.
LstsqResult<Eigen::VectorXd> lstsq(const Eigen::MatrixXd& A, const Eigen::VectorXd& b,
                                   std::optional<double> rcond = std::nullopt);
LstsqResult<Eigen::MatrixXd> lstsq(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B,
                                   std::optional<double> rcond = std::nullopt);

// A right-hand side given as an Eigen expression, evaluated once into a vector or a matrix.
template <class Derived>
auto lstsq(const Eigen::MatrixXd& A, const Eigen::MatrixBase<Derived>& B, std::optional<double> rcond = std::nullopt) {
    using Rhs = std::conditional_t<Derived::ColsAtCompileTime == 1, Eigen::VectorXd, Eigen::MatrixXd>;
    return lstsq(A, Rhs(B), rcond);
}

}  // namespace korva_free::linalg
