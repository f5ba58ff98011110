#pragma once
// The normal-equation products through BLAS: XᵀX by a symmetric rank-k update (syrk, the call numpy
// makes for X.T @ X), Xᵀy by a matrix-vector product, and a general product A·B. The `add_` forms accumulate, so that the
// products of a long matrix can be formed over blocks of its rows without storing it whole.
#include <Eigen/Core>

namespace korva_free::linalg {

// Writes XᵀX, both triangles, into `target` (X.cols() × X.cols(), e.g. a block of a larger matrix).
void write_gram(const Eigen::Ref<const Eigen::MatrixXd>& X, Eigen::Ref<Eigen::MatrixXd> target);

// Adds XᵀX to the lower triangle of `target`, leaving its upper triangle as it was; mirror_lower
// completes the sum once every block is in.
void add_gram_lower(const Eigen::Ref<const Eigen::MatrixXd>& X, Eigen::Ref<Eigen::MatrixXd> target);
// Copies the lower triangle of a square matrix onto its upper triangle.
void mirror_lower(Eigen::Ref<Eigen::MatrixXd> target);

// Writes Xᵀy into `target` (X.cols() entries); add_transpose_times adds it.
void write_transpose_times(const Eigen::Ref<const Eigen::MatrixXd>& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                           Eigen::Ref<Eigen::VectorXd> target);
void add_transpose_times(const Eigen::Ref<const Eigen::MatrixXd>& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                         Eigen::Ref<Eigen::VectorXd> target);

// (X − 1·centresᵀ)ᵀ(X − 1·centresᵀ) and (X − 1·centresᵀ)ᵀ(y − y_centre): the products of the centred
// data, accumulated over blocks of rows so that no centred copy of X is made.
struct CentredProducts {
    Eigen::MatrixXd gram;
    Eigen::VectorXd transpose_times_y;
};
CentredProducts centred_products(const Eigen::MatrixXd& X, const Eigen::VectorXd& centres, const Eigen::VectorXd& y,
                                 double y_centre);

// Writes A·B into `target` (A.rows() × B.cols()) by a general matrix product (gemm).
void write_product(const Eigen::Ref<const Eigen::MatrixXd>& A, const Eigen::Ref<const Eigen::MatrixXd>& B,
                   Eigen::Ref<Eigen::MatrixXd> target);

inline Eigen::MatrixXd gram(const Eigen::Ref<const Eigen::MatrixXd>& X) {
    Eigen::MatrixXd G(X.cols(), X.cols());
    write_gram(X, G);
    return G;
}

inline Eigen::VectorXd transpose_times(const Eigen::Ref<const Eigen::MatrixXd>& X,
                                       const Eigen::Ref<const Eigen::VectorXd>& y) {
    Eigen::VectorXd v(X.cols());
    write_transpose_times(X, y, v);
    return v;
}

}  // namespace korva_free::linalg
