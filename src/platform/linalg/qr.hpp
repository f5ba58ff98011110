#pragma once
// Householder QR through LAPACK (geqrf + orgqr), as numpy.linalg.qr.
#include <Eigen/Core>

namespace korva_free::linalg {

enum class QRMode {
    Reduced,   // Q is m × min(m, n), R is min(m, n) × n
    Complete,  // Q is m × m, R is m × n
};

struct QRResult {
    Eigen::MatrixXd Q;  // orthonormal columns
    Eigen::MatrixXd R;  // upper triangular (trapezoidal when A is wide)
};

// A = Q·R. Never fails on rank deficiency: a zero column gives a zero on R's diagonal.
QRResult qr(const Eigen::MatrixXd& A, QRMode mode = QRMode::Reduced);

}  // namespace korva_free::linalg
