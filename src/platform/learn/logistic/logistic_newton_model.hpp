#pragma once
// The inner problem of the logistic solver: the quadratic model of the smooth part of the objective
// at the current iterate plus the exact L1 term, minimised over the step. Coordinate descent does
// most of the work; the softmax's flat directions (all classes of one feature, or all intercepts,
// moving together) are minimised exactly; and when the nonzero coordinates settle slowly, as on
// ill-conditioned problems with a weak penalty, a Newton step on them is solved directly.
#include <Eigen/Core>

namespace korva_free::learn::detail {

// The model at one iterate (R coefficient vectors, p features, n rows).
struct NewtonModel {
    const Eigen::MatrixXd& X;
    const Eigen::VectorXd& weights;      // row weights s
    const Eigen::MatrixXd& W;            // p × R current coefficients
    const Eigen::VectorXd& b;            // R current intercepts
    const Eigen::MatrixXd& A;            // n × R: s p(1 − p) for two classes, s P for the softmax
    const Eigen::MatrixXd& P;            // n × R softmax probabilities (unused for two classes)
    const Eigen::MatrixXd& grad;         // p × R gradient of the smooth part
    const Eigen::VectorXd& grad_b;       // R gradient with respect to the intercepts
    const Eigen::MatrixXd& curvature;    // p × R coordinate curvatures, slightly damped
    const Eigen::VectorXd& curvature_b;  // R intercept curvatures, slightly damped
    double lam1 = 0.0;                   // L1 weight r / C
    double lam2 = 0.0;                   // L2 weight (1 − r) / C
    bool fit_intercept = true;
    bool softmax = false;
};

struct NewtonStep {
    Eigen::MatrixXd D;   // p × R step of the coefficients
    Eigen::VectorXd db;  // R step of the intercepts
    Eigen::MatrixXd E;   // n × R change of the linear predictor per unit step
};

// Minimises the model until a full coordinate sweep moves no coordinate by more than `tol`
// (curvature · |step|, on the scale of the summed loss).
NewtonStep minimise_newton_model(const NewtonModel& model, double tol);

}  // namespace korva_free::learn::detail
