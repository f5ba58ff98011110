#pragma once
// The coordinate-descent kernels behind the elastic-net paths, on the n-times-larger scale of
//     1/2 ||y - Xw||^2 + alpha ||w||_1 + beta/2 ||w||^2
// (alpha = n * penalty * l1_ratio, beta = n * penalty * (1 - l1_ratio)), and the input checks that
// every path operation shares.
#include <Eigen/Core>

#include <string>

#include "platform/learn/enet_path.hpp"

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

// Shape and option checks shared by the path operations; ValueError with a clear message.
void check_path_inputs(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const PathOptions& options);

// The penalties of a path: the explicit grid sorted descending, or the generated grid from X'y.
Eigen::VectorXd path_alphas(Eigen::Index n_samples, const Eigen::VectorXd& Xy, const PathOptions& options);

// The result of a path with its penalties in place and room for one solution per penalty.
PathResult start_path(Eigen::Index n_samples, Eigen::Index p, const Eigen::VectorXd& Xy, const PathOptions& options);
// Stores the solution of penalty i, its duality gap rescaled to the 1/(2n) scale, and its epochs.
void record_penalty(PathResult& result, Eigen::Index i, const Eigen::VectorXd& w, const CdOutcome& outcome,
                    Eigen::Index n_samples);
// The starting coefficients of the first penalty: `coef_init`, or zeros.
Eigen::VectorXd starting_coefficients(Eigen::Index p, const PathOptions& options);

// numpy's logspace(log10(lo), log10(hi), num) reversed: num penalties from hi down to lo.
Eigen::VectorXd log_grid_descending(double hi, double lo, int num);

}  // namespace korva_free::learn::detail
