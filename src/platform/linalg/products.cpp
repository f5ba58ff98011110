/*
 * Forms XᵀX, Xᵀy and A·B through BLAS, mostly into storage the caller has sized. The write_
 * methods pass beta = 0 and overwrite the target, while the add_ methods pass beta = 1 and
 * accumulate into it. Gram products fill just the lower triangle: write_gram mirrors it at once,
 * whereas after add_gram_lower the caller must run mirror_lower when the last block is in.
 * centred_products follows that order over blocks of rows.
 */
#include "platform/linalg/products.hpp"

#include "korva_free/errors.hpp"
#include "platform/linalg/lapack_support.hpp"

#include <cassert>
#include <cblas.h>

#include <algorithm>
#include <string>

namespace korva_free::linalg {

using detail::lapack_size;
using detail::leading_dimension;

namespace {

// target.lower ← XᵀX + beta · target.lower; beta = 0 never reads the target.
void syrk_lower(const Eigen::Ref<const Eigen::MatrixXd>& X, Eigen::Ref<Eigen::MatrixXd> target, double beta) {
    const Eigen::Index p = X.cols();
    assert(target.rows() == p && target.cols() == p && "the caller sizes the target");
    if (p == 0) return;
    // Without rows XᵀX is zero, so an accumulating call leaves the target as it is, and an
    // overwriting call must clear whatever it held.
    if (X.rows() == 0) {
        if (beta == 0.0) target.setZero();
        return;
    }
    detail::ensure_single_threaded();
    // The column distance is outerStride, not rows(): centred_products passes the top rows of a
    // taller buffer, whose columns lie further apart than the rows in use.
    cblas_dsyrk(CblasColMajor, CblasLower, CblasTrans, lapack_size(p), lapack_size(X.rows()), 1.0, X.data(),
                leading_dimension(X.outerStride()), beta, target.data(), leading_dimension(target.outerStride()));
}

void gemv_transposed(const Eigen::Ref<const Eigen::MatrixXd>& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                     Eigen::Ref<Eigen::VectorXd> target, double beta) {
    if (y.size() != X.rows())
        throw ValueError("transpose_times: y has " + std::to_string(y.size()) + " entries but X has " +
                         std::to_string(X.rows()) + " rows");
    assert(target.size() == X.cols() && "the caller sizes the target");
    if (X.cols() == 0) return;
    if (X.rows() == 0) {
        if (beta == 0.0) target.setZero();
        return;
    }
    detail::ensure_single_threaded();
    // The increments of 1 hold because a plain Eigen::Ref to a vector has contiguous entries.
    cblas_dgemv(CblasColMajor, CblasTrans, lapack_size(X.rows()), lapack_size(X.cols()), 1.0, X.data(),
                leading_dimension(X.outerStride()), y.data(), 1, beta, target.data(), 1);
}

}  // namespace

void write_gram(const Eigen::Ref<const Eigen::MatrixXd>& X, Eigen::Ref<Eigen::MatrixXd> target) {
    syrk_lower(X, target, 0.0);
    mirror_lower(target);
}

void add_gram_lower(const Eigen::Ref<const Eigen::MatrixXd>& X, Eigen::Ref<Eigen::MatrixXd> target) {
    syrk_lower(X, target, 1.0);
}

void mirror_lower(Eigen::Ref<Eigen::MatrixXd> target) {
    assert(target.rows() == target.cols() && "only a square matrix has a mirror image");
    // Column 0 has nothing above the diagonal, so the loop starts at 1. Entries above the diagonal
    // are overwritten without being read.
    for (Eigen::Index j = 1; j < target.cols(); ++j)
        for (Eigen::Index i = 0; i < j; ++i) target(i, j) = target(j, i);
}

CentredProducts centred_products(const Eigen::MatrixXd& X, const Eigen::VectorXd& centres, const Eigen::VectorXd& y,
                                 double y_centre) {
    // Centring one block at a time keeps the extra memory at no more than 256 x p instead of a
    // full centred copy of X. With n = 600 the blocks have 256, 256 and 88 rows.
    constexpr Eigen::Index block_rows = 256;
    const Eigen::Index n = X.rows(), p = X.cols();
    assert(centres.size() == p && y.size() == n && "the caller sizes the inputs");
    // The zeros are needed because each block is added to these totals.
    CentredProducts out{Eigen::MatrixXd::Zero(p, p), Eigen::VectorXd::Zero(p)};
    if (p == 0 || n == 0) return out;
    Eigen::MatrixXd block(std::min(n, block_rows), p);
    Eigen::VectorXd y_block(block.rows());
    for (Eigen::Index start = 0; start < n; start += block_rows) {
        const Eigen::Index m = std::min(block_rows, n - start);
        // A short last block fills only the top m rows; those below still hold the previous block,
        // which is why the calls below pass topRows(m) and head(m).
        block.topRows(m) = X.middleRows(start, m).rowwise() - centres.transpose();
        y_block.head(m) = y.segment(start, m).array() - y_centre;
        add_gram_lower(block.topRows(m), out.gram);
        add_transpose_times(block.topRows(m), y_block.head(m), out.transpose_times_y);
    }
    mirror_lower(out.gram);
    return out;
}

void write_transpose_times(const Eigen::Ref<const Eigen::MatrixXd>& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                           Eigen::Ref<Eigen::VectorXd> target) {
    gemv_transposed(X, y, target, 0.0);
}

void add_transpose_times(const Eigen::Ref<const Eigen::MatrixXd>& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                         Eigen::Ref<Eigen::VectorXd> target) {
    gemv_transposed(X, y, target, 1.0);
}

void write_product(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& B,
                   Eigen::Ref<Eigen::MatrixXd> target) {
    if (A.cols() != B.rows())
        throw ValueError("write_product: A has " + std::to_string(A.cols()) + " columns but B has " +
                         std::to_string(B.rows()) + " rows");
    assert(target.rows() == A.rows() && target.cols() == B.cols() && "the caller sizes the target");
    if (target.size() == 0) return;
    // With an inner dimension of 0 each entry is an empty sum, hence zero.
    if (A.cols() == 0) {
        target.setZero();
        return;
    }
    detail::ensure_single_threaded();
    // The target must not overlap A or B, since gemm writes it while still reading them.
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, lapack_size(A.rows()), lapack_size(B.cols()),
                lapack_size(A.cols()), 1.0, A.data(), leading_dimension(A.outerStride()), B.data(),
                leading_dimension(B.outerStride()), 0.0, target.data(), leading_dimension(target.outerStride()));
}

}  // namespace korva_free::linalg
