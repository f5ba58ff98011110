/*
 * Solves least squares with two gelsd calls on copies of the inputs, the first for workspace sizes
 * and the second for the fit. Both public overloads share one template, and the type of the
 * right-hand side decides whether the solution is a vector or a matrix. Rank, singular values and
 * solution come from gelsd, while the residuals are summed here from the rows it leaves below the
 * solution.
 */
#include "platform/linalg/lstsq.hpp"

#include "korva_free/errors.hpp"
#include "platform/linalg/lapack_support.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

namespace korva_free::linalg {
namespace {

using detail::check_arguments;
using detail::lapack_size;
using detail::leading_dimension;

template <class Solution>
LstsqResult<Solution> lstsq_impl(const Eigen::MatrixXd& A, const Solution& B, std::optional<double> rcond) {
    if (B.rows() != A.rows())
        throw ValueError("lstsq: the right-hand side has " + std::to_string(B.rows()) + " rows but the matrix has " +
                         std::to_string(A.rows()));
    const Eigen::Index m = A.rows(), n = A.cols(), nrhs = B.cols();
    // For a 100 x 3 matrix without rcond this is 100 · 2.2e-16, about 2.2e-14, relative to the
    // largest singular value.
    const double cutoff = rcond.value_or(std::numeric_limits<double>::epsilon() * double(std::max(m, n)));
    LstsqResult<Solution> result;
    // On this path the rank stays 0, and the singular values and residuals stay empty.
    if (m == 0 || n == 0) {  // nothing to fit: the minimum-norm solution is zero
        result.solution = Solution::Zero(n, nrhs);
        return result;
    }
    // LAPACK would stumble over a non-finite scale factor inside gelsd and report it as an illegal
    // argument; numpy turns that into this error, so report it before calling.
    if (!A.allFinite() || !B.allFinite()) throw LinAlgError("SVD did not converge in Linear Least Squares");
    detail::ensure_single_threaded();
    Eigen::MatrixXd a = A;
    // gelsd returns the solution in the first n rows of a buffer of max(m, n) rows.
    Eigen::MatrixXd work_b = Eigen::MatrixXd::Zero(std::max(m, n), nrhs);
    work_b.topRows(m) = B;
    result.singular_values.resize(std::min(m, n));
    lapack_int rank = 0;
    double optimal_work = 0.0;
    lapack_int optimal_iwork = 0;
    const lapack_int lm = lapack_size(m), ln = lapack_size(n), lrhs = lapack_size(nrhs);
    const lapack_int lda = leading_dimension(m), ldb = leading_dimension(work_b.rows());
    // The work length of -1 asks for both workspace sizes, the real one returned as a double; a
    // and work_b are not touched until the second call.
    lapack_int info = LAPACKE_dgelsd_work(LAPACK_COL_MAJOR, lm, ln, lrhs, a.data(), lda, work_b.data(), ldb,
                                          result.singular_values.data(), cutoff, &rank, &optimal_work, -1,
                                          &optimal_iwork);
    check_arguments(info, "gelsd");
    std::vector<double> work(std::max<std::size_t>(1, static_cast<std::size_t>(optimal_work)));
    std::vector<lapack_int> iwork(std::max<std::size_t>(1, static_cast<std::size_t>(optimal_iwork)));
    info = LAPACKE_dgelsd_work(LAPACK_COL_MAJOR, lm, ln, lrhs, a.data(), lda, work_b.data(), ldb,
                               result.singular_values.data(), cutoff, &rank, work.data(),
                               lapack_size(Eigen::Index(work.size())), iwork.data());
    check_arguments(info, "gelsd");
    if (info > 0) throw LinAlgError("SVD did not converge in Linear Least Squares");
    result.rank = rank;
    result.solution = work_b.topRows(n);
    // For a tall A of full rank, the rows below the solution hold the part of B outside A's column
    // space, in rotated coordinates, so their squared norm is the residual. With A = (1, 1)ᵀ and b
    // = (0, 2)ᵀ, the solution is 1 and the residual 1 + 1 = 2.
    if (m > n && rank == n) result.residuals = work_b.bottomRows(m - n).colwise().squaredNorm().transpose();
    return result;
}

}  // namespace

LstsqResult<Eigen::VectorXd> lstsq(const Eigen::MatrixXd& A, const Eigen::VectorXd& b, std::optional<double> rcond) {
    return lstsq_impl(A, b, rcond);
}

LstsqResult<Eigen::MatrixXd> lstsq(const Eigen::MatrixXd& A, const Eigen::MatrixXd& B, std::optional<double> rcond) {
    return lstsq_impl(A, B, rcond);
}

}  // namespace korva_free::linalg
