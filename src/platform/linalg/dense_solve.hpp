#pragma once
// Dense solves through LAPACK, reporting singular and non-positive-definite matrices as LinAlgError
// exactly where numpy and scipy report them (LAPACK's info > 0). Inputs are never changed; a shape
// mismatch is a ValueError. None of these scans its input for non-finite values.
#include <Eigen/Core>

#include <type_traits>

namespace korva_free::linalg {

enum class Triangle { Lower, Upper };
enum class Transpose { No, Yes };

// A·X = B by LU with partial pivoting (gesv), as numpy.linalg.solve; "Singular matrix" on an exact
// zero pivot.
Eigen::VectorXd lu_solve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b);
Eigen::MatrixXd lu_solve(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B);

// The lower Cholesky factor L of A = L·Lᵀ (potrf, reading the lower triangle), its upper part zero,
// as scipy.linalg.cholesky(lower=True).
Eigen::MatrixXd cholesky_lower(const Eigen::MatrixXd& A);

// A·X = B for a symmetric positive definite A (potrf + potrs on the lower triangle).
Eigen::VectorXd cholesky_solve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b);
Eigen::MatrixXd cholesky_solve(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B);

// T·X = B (or Tᵀ·X = B) reading only the given triangle of T (trtrs), as
// scipy.linalg.solve_triangular; an exact zero on the diagonal is singular.
Eigen::VectorXd triangular_solve(const Eigen::MatrixXd& T, const Eigen::VectorXd& b, Triangle triangle,
                                 Transpose transpose = Transpose::No);
Eigen::MatrixXd triangular_solve(const Eigen::MatrixXd& T, const Eigen::MatrixXd& B, Triangle triangle,
                                 Transpose transpose = Transpose::No);

// A·X = B for a symmetric, possibly indefinite A by Bunch-Kaufman pivoting (sysv on the upper
// triangle), as scipy.linalg.solve(assume_a='sym'); "Matrix is singular." on an exactly zero block.
Eigen::VectorXd symmetric_solve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b);
Eigen::MatrixXd symmetric_solve(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B);

// A⁻¹ as numpy.linalg.inv computes it: gesv against the identity.
Eigen::MatrixXd inverse(const Eigen::MatrixXd& A);

// Right-hand sides given as Eigen expressions (b.segment(..), VectorXd::Ones(n), A * x) are evaluated
// once and go to the vector or the matrix form by their compile-time shape.
template <class Rhs>
using SolutionOf = std::conditional_t<Rhs::ColsAtCompileTime == 1, Eigen::VectorXd, Eigen::MatrixXd>;

template <class Derived>
SolutionOf<Derived> lu_solve(const Eigen::MatrixXd& A, const Eigen::MatrixBase<Derived>& B) {
    return lu_solve(A, SolutionOf<Derived>(B));
}
template <class Derived>
SolutionOf<Derived> cholesky_solve(const Eigen::MatrixXd& A, const Eigen::MatrixBase<Derived>& B) {
    return cholesky_solve(A, SolutionOf<Derived>(B));
}
template <class Derived>
SolutionOf<Derived> triangular_solve(const Eigen::MatrixXd& T, const Eigen::MatrixBase<Derived>& B,
                                     Triangle triangle, Transpose transpose = Transpose::No) {
    return triangular_solve(T, SolutionOf<Derived>(B), triangle, transpose);
}
template <class Derived>
SolutionOf<Derived> symmetric_solve(const Eigen::MatrixXd& A, const Eigen::MatrixBase<Derived>& B) {
    return symmetric_solve(A, SolutionOf<Derived>(B));
}

}  // namespace korva_free::linalg
