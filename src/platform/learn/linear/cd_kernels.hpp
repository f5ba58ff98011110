#pragma once
// The coordinate-descent kernels behind the elastic-net paths, on the n-times-larger scale of
//     1/2 ||y - Xw||^2 + alpha ||w||_1 + beta/2 ||w||^2
// (alpha = n * penalty * l1_ratio, beta = n * penalty * (1 - l1_ratio)). The bookkeeping of a whole
// path (input checks, penalty grid, stored solutions) is in path_setup.hpp.
#include <Eigen/Core>

namespace korva_free::learn::detail {

struct CdOutcome {
    double gap = 0.0;  // final duality gap (n-times scale)
    double tol = 0.0;  // the tolerance actually used: tol * y'y
    int n_iter = 0;    // epochs run
};

// Cyclic coordinate descent with residual updates (`enet_coordinate_descent`). `norm_cols` holds the
// squared column norms; `residual` and `XtA` are work vectors of length n and p, so that a path
// allocates nothing per penalty. `w` is updated in place.
CdOutcome cd_residual(Eigen::Ref<Eigen::VectorXd> w, double alpha, double beta, const Eigen::MatrixXd& X,
                      const Eigen::VectorXd& y, const Eigen::VectorXd& norm_cols, Eigen::VectorXd& residual,
                      Eigen::VectorXd& XtA, int max_iter, double tol);

// The Gram variant (`enet_coordinate_descent_gram`): epochs on Q = X'X and q = X'y with H = Qw kept
// up to date; `y_norm2` = y'y.
CdOutcome cd_gram(Eigen::Ref<Eigen::VectorXd> w, double alpha, double beta, const Eigen::MatrixXd& Q,
                  const Eigen::VectorXd& q, double y_norm2, Eigen::VectorXd& H, Eigen::VectorXd& XtA,
                  int max_iter, double tol);

// The duality gap of the full problem at w with residual R = y - Xw and XtA = X'R - beta w, as the
// kernels compute it when they stop.
double duality_gap(const Eigen::VectorXd& w, const Eigen::VectorXd& residual, const Eigen::VectorXd& y,
                   const Eigen::VectorXd& XtA, double alpha, double beta);

// Issues the solver's convergence warning (the Gram variant words it differently).
void warn_not_converged(double gap, double tol, double alpha, bool gram);

}  // namespace korva_free::learn::detail
