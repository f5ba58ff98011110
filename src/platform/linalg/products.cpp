#include "platform/linalg/products.hpp"

#include "korva_free/errors.hpp"
#include "platform/linalg/lapack_support.hpp"

#include <cassert>
#include <cblas.h>

#include <string>

namespace korva_free::linalg {

using detail::lapack_size;
using detail::leading_dimension;

void write_gram(const Eigen::MatrixXd& X, Eigen::Ref<Eigen::MatrixXd> target) {
    const Eigen::Index p = X.cols();
    assert(target.rows() == p && target.cols() == p && "the caller sizes the target");
    if (p == 0) return;
    if (X.rows() == 0) {
        target.setZero();
        return;
    }
    detail::ensure_single_threaded();
    cblas_dsyrk(CblasColMajor, CblasLower, CblasTrans, lapack_size(p), lapack_size(X.rows()), 1.0, X.data(),
                leading_dimension(X.rows()), 0.0, target.data(), leading_dimension(target.outerStride()));
    for (Eigen::Index j = 1; j < p; ++j)  // syrk filled the lower triangle; mirror it
        for (Eigen::Index i = 0; i < j; ++i) target(i, j) = target(j, i);
}

void write_transpose_times(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, Eigen::Ref<Eigen::VectorXd> target) {
    if (y.size() != X.rows())
        throw ValueError("write_transpose_times: y has " + std::to_string(y.size()) + " entries but X has " +
                         std::to_string(X.rows()) + " rows");
    assert(target.size() == X.cols() && "the caller sizes the target");
    if (X.cols() == 0) return;
    if (X.rows() == 0) {
        target.setZero();
        return;
    }
    detail::ensure_single_threaded();
    cblas_dgemv(CblasColMajor, CblasTrans, lapack_size(X.rows()), lapack_size(X.cols()), 1.0, X.data(),
                leading_dimension(X.rows()), y.data(), 1, 0.0, target.data(), 1);
}

}  // namespace korva_free::linalg
