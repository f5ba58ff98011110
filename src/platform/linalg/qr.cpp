/*
 * Factors a matrix into an orthonormal Q and an upper triangular R in two LAPACK steps. The first
 * leaves R and the Householder reflectors packed together in a working copy of A, with the
 * reflectors' scalars in tau; the second turns reflectors and scalars into explicit columns of Q.
 * R is therefore read from the copy's upper part, and the reflectors are moved to a matrix of Q's
 * own width before they are expanded.
 */
#include "platform/linalg/qr.hpp"

#include "platform/linalg/lapack_support.hpp"

#include <algorithm>
#include <vector>

namespace korva_free::linalg {
namespace {

using detail::check_arguments;
using detail::lapack_size;
using detail::leading_dimension;

// Householder reflectors of A in `a` (overwritten, as geqrf leaves them) and their scalars.
std::vector<double> householder_factor(Eigen::MatrixXd& a) {
    const lapack_int m = lapack_size(a.rows()), n = lapack_size(a.cols());
    std::vector<double> tau(static_cast<std::size_t>(std::max<lapack_int>(1, std::min(m, n))));
    // A work length of -1 only asks for the best workspace size, returned in `optimal`; the
    // factorisation itself is the second call.
    double optimal = 0.0;
    lapack_int info = LAPACKE_dgeqrf_work(LAPACK_COL_MAJOR, m, n, a.data(), leading_dimension(m), tau.data(),
                                          &optimal, -1);
    check_arguments(info, "geqrf");
    std::vector<double> work(std::max<std::size_t>(1, static_cast<std::size_t>(optimal)));
    info = LAPACKE_dgeqrf_work(LAPACK_COL_MAJOR, m, n, a.data(), leading_dimension(m), tau.data(), work.data(),
                               lapack_size(Eigen::Index(work.size())));
    check_arguments(info, "geqrf");
    return tau;
}

// Forms the first q.cols() columns of Q from the reflectors held in the first `reflectors` columns of q.
void form_q(Eigen::MatrixXd& q, Eigen::Index reflectors, std::vector<double>& tau) {
    const lapack_int m = lapack_size(q.rows()), n = lapack_size(q.cols()), k = lapack_size(reflectors);
    double optimal = 0.0;
    lapack_int info = LAPACKE_dorgqr_work(LAPACK_COL_MAJOR, m, n, k, q.data(), leading_dimension(m), tau.data(),
                                          &optimal, -1);
    check_arguments(info, "orgqr");
    std::vector<double> work(std::max<std::size_t>(1, static_cast<std::size_t>(optimal)));
    info = LAPACKE_dorgqr_work(LAPACK_COL_MAJOR, m, n, k, q.data(), leading_dimension(m), tau.data(), work.data(),
                               lapack_size(Eigen::Index(work.size())));
    check_arguments(info, "orgqr");
}

}  // namespace

QRResult qr(const Eigen::MatrixXd& A, QRMode mode) {
    const Eigen::Index m = A.rows(), n = A.cols(), k = std::min(m, n);
    const Eigen::Index q_cols = mode == QRMode::Complete ? m : k;
    QRResult result;
    if (k == 0) {  // no reflectors: Q is the identity's leading columns, R is empty or zero
        result.Q = Eigen::MatrixXd::Identity(m, q_cols);
        result.R = Eigen::MatrixXd::Zero(q_cols, n);
        return result;
    }
    detail::ensure_single_threaded();
    Eigen::MatrixXd a = A;
    std::vector<double> tau = householder_factor(a);
    // Below the diagonal `a` holds reflectors, which the triangular view replaces by zeros.
    result.R = a.topRows(q_cols).triangularView<Eigen::Upper>();
    Eigen::MatrixXd q(m, q_cols);
    // For a 5 × 3 A in Complete mode q has five columns and `a` only three. The last two stay
    // unset, as orgqr reads reflectors from the first k = 3 alone and writes all five.
    q.leftCols(std::min(q_cols, n)) = a.leftCols(std::min(q_cols, n));
    form_q(q, k, tau);
    result.Q = std::move(q);
    return result;
}

}  // namespace korva_free::linalg
