/*
 * Solves square linear systems by handing copies of the inputs to LAPACK, which overwrites them in
 * place. For each solve, the vector and matrix overloads forward to one template, so both shapes
 * share checks and error texts. Shapes are checked first, because LAPACK trusts the sizes it is
 * given; then the routine runs on one thread and its info is read. A negative info goes to
 * check_arguments, and a positive one, where it is tested, becomes a LinAlgError. The solution is
 * what the routine leaves in the copy of the right-hand side.
 */
#include "platform/linalg/dense_solve.hpp"

#include "korva_free/errors.hpp"
#include "platform/linalg/lapack_support.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace korva_free::linalg {
namespace {

using detail::check_arguments;
using detail::lapack_size;
using detail::leading_dimension;

// The routines receive a single n, taken from the rows, for both dimensions. A 3 x 2 matrix would
// be read as 3 x 3, past the end of its six entries.
void require_square(const Eigen::MatrixXd& A, const char* operation) {
    if (A.rows() != A.cols())
        throw ValueError(std::string(operation) + ": the matrix must be square, got " + std::to_string(A.rows()) +
                         " x " + std::to_string(A.cols()));
}

// LAPACK is told that B's leading dimension is the matrix's row count, so a B with fewer rows
// would be read and written beyond its storage.
template <class Rhs>
void require_rows(const Eigen::MatrixXd& A, const Rhs& B, const char* operation) {
    if (B.rows() != A.rows())
        throw ValueError(std::string(operation) + ": the right-hand side has " + std::to_string(B.rows()) +
                         " rows but the matrix has " + std::to_string(A.rows()));
}

char triangle_code(Triangle t) { return t == Triangle::Lower ? 'L' : 'U'; }

// Factors a copy of A by potrf in the named triangle; the other triangle keeps A's entries.
Eigen::MatrixXd cholesky_factor(const Eigen::MatrixXd& A, Triangle triangle) {
    // cholesky_solve_impl has no such call of its own and relies on this one having run before
    // potrs.
    detail::ensure_single_threaded();
    Eigen::MatrixXd F = A;
    const lapack_int n = lapack_size(F.rows());
    const lapack_int info =
        LAPACKE_dpotrf_work(LAPACK_COL_MAJOR, triangle_code(triangle), n, F.data(), leading_dimension(F.rows()));
    check_arguments(info, "potrf");
    // A positive info is the order of the leading block at which the factorisation stopped. For
    // [[1, 2], [2, 1]] the second pivot is 1 - 2·2 = -3, so info is 2 and the message names the
    // 2-th minor.
    if (info > 0)
        throw LinAlgError(std::to_string(info) + "-th leading minor of the array is not positive definite");
    return F;
}

template <class Rhs>
Rhs lu_solve_impl(const Eigen::MatrixXd& A, const Rhs& B) {
    require_square(A, "lu_solve");
    require_rows(A, B, "lu_solve");
    detail::ensure_single_threaded();
    Eigen::MatrixXd LU = A;
    Rhs X = B;
    const lapack_int n = lapack_size(A.rows());
    // The spare entry keeps the vector non-empty, so data() points at real storage even when n is
    // 0.
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n) + 1);
    const lapack_int info = LAPACKE_dgesv_work(LAPACK_COL_MAJOR, n, lapack_size(X.cols()), LU.data(),
                                               leading_dimension(n), pivots.data(), X.data(), leading_dimension(n));
    check_arguments(info, "gesv");
    // Only an exactly zero pivot is reported. A nearly singular matrix gets through and can give a
    // very inaccurate solution, so callers must not take a normal return as proof of good
    // conditioning.
    if (info > 0) throw LinAlgError("Singular matrix");
    return X;
}

template <class Rhs>
Rhs cholesky_solve_impl(const Eigen::MatrixXd& A, const Rhs& B) {
    require_square(A, "cholesky_solve");
    require_rows(A, B, "cholesky_solve");
    // F still carries A's entries above the diagonal. That does no harm here, since potrs is told
    // 'L' and reads only the lower triangle; the 'L' there must match the triangle named in this
    // call.
    const Eigen::MatrixXd F = cholesky_factor(A, Triangle::Lower);
    Rhs X = B;
    const lapack_int n = lapack_size(A.rows());
    const lapack_int info = LAPACKE_dpotrs_work(LAPACK_COL_MAJOR, 'L', n, lapack_size(X.cols()), F.data(),
                                                leading_dimension(n), X.data(), leading_dimension(n));
    check_arguments(info, "potrs");
    return X;
}

template <class Rhs>
Rhs triangular_solve_impl(const Eigen::MatrixXd& T, const Rhs& B, Triangle triangle, Transpose transpose) {
    require_square(T, "triangular_solve");
    require_rows(T, B, "triangular_solve");
    detail::ensure_single_threaded();
    Rhs X = B;
    const lapack_int n = lapack_size(T.rows());
    // T is only read, so it needs no copy. The last 'N' declares a general diagonal; with 'U' the
    // diagonal would be taken as ones and a zero on it would go unnoticed.
    const lapack_int info = LAPACKE_dtrtrs_work(LAPACK_COL_MAJOR, triangle_code(triangle),
                                                transpose == Transpose::Yes ? 'T' : 'N', 'N', n,
                                                lapack_size(X.cols()), T.data(), leading_dimension(n), X.data(),
                                                leading_dimension(n));
    check_arguments(info, "trtrs");
    // LAPACK counts from 1 and the message from 0: a zero at T(2, 2) gives info = 3 and the text
    // says diagonal 2.
    if (info > 0)
        throw LinAlgError("singular matrix: resolution failed at diagonal " + std::to_string(info - 1));
    return X;
}

template <class Rhs>
Rhs symmetric_solve_impl(const Eigen::MatrixXd& A, const Rhs& B) {
    require_square(A, "symmetric_solve");
    require_rows(A, B, "symmetric_solve");
    detail::ensure_single_threaded();
    Eigen::MatrixXd F = A;
    Rhs X = B;
    const lapack_int n = lapack_size(A.rows());
    const lapack_int nrhs = lapack_size(X.cols());
    std::vector<lapack_int> pivots(static_cast<std::size_t>(n) + 1);
    double optimal = 0.0;
    // A work length of -1 makes this a size query: sysv writes the best length to `optimal` and
    // factors nothing, so F and X are still intact for the second call.
    lapack_int info = LAPACKE_dsysv_work(LAPACK_COL_MAJOR, 'U', n, nrhs, F.data(), leading_dimension(n),
                                         pivots.data(), X.data(), leading_dimension(n), &optimal, -1);
    check_arguments(info, "sysv");
    std::vector<double> work(std::max<std::size_t>(1, static_cast<std::size_t>(optimal)));
    info = LAPACKE_dsysv_work(LAPACK_COL_MAJOR, 'U', n, nrhs, F.data(), leading_dimension(n), pivots.data(),
                              X.data(), leading_dimension(n), work.data(), lapack_size(Eigen::Index(work.size())));
    check_arguments(info, "sysv");
    if (info > 0) throw LinAlgError("Matrix is singular.");
    return X;
}

}  // namespace

Eigen::VectorXd lu_solve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b) { return lu_solve_impl(A, b); }
Eigen::MatrixXd lu_solve(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B) { return lu_solve_impl(A, B); }

Eigen::MatrixXd cholesky_lower(const Eigen::MatrixXd& A) {
    require_square(A, "cholesky_lower");
    Eigen::MatrixXd L = cholesky_factor(A, Triangle::Lower);
    // potrf leaves A's upper entries in place, and without this step the result would not satisfy
    // A = L·Lᵀ.
    L.triangularView<Eigen::StrictlyUpper>().setZero();
    return L;
}

Eigen::VectorXd cholesky_solve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b) {
    return cholesky_solve_impl(A, b);
}
Eigen::MatrixXd cholesky_solve(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B) {
    return cholesky_solve_impl(A, B);
}

Eigen::VectorXd triangular_solve(const Eigen::MatrixXd& T, const Eigen::VectorXd& b, Triangle triangle,
                                 Transpose transpose) {
    return triangular_solve_impl(T, b, triangle, transpose);
}
Eigen::MatrixXd triangular_solve(const Eigen::MatrixXd& T, const Eigen::MatrixXd& B, Triangle triangle,
                                 Transpose transpose) {
    return triangular_solve_impl(T, B, triangle, transpose);
}

Eigen::VectorXd symmetric_solve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b) {
    return symmetric_solve_impl(A, b);
}
Eigen::MatrixXd symmetric_solve(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B) {
    return symmetric_solve_impl(A, B);
}

Eigen::MatrixXd inverse(const Eigen::MatrixXd& A) {
    // Checked here as well as in lu_solve_impl so that the message names inverse.
    require_square(A, "inverse");
    // The outer MatrixXd evaluates the identity expression, so Rhs is deduced as a plain matrix
    // whose storage gesv can overwrite.
    return lu_solve_impl(A, Eigen::MatrixXd(Eigen::MatrixXd::Identity(A.rows(), A.cols())));
}

}  // namespace korva_free::linalg
