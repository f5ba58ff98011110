#pragma once
// The numerical core of the logistic learners: a deterministic proximal Newton solver for
// scikit-learn 1.2's penalised logistic objective
//
//     sum_i s_i * loss_i + (1 - r) / (2C) * ||W||^2 + r / C * ||W||_1      (intercepts unpenalised)
//
// where loss_i is the binomial log-loss of the positive class (one coefficient row) or the
// multinomial log-loss of the full softmax (one row per class), s_i the row weight, r the L1 share.
// Each Newton step minimises the quadratic model of the smooth part plus the exact L1 term
// (logistic_newton_model.hpp), then backtracks along the step until the objective falls enough.
#include <Eigen/Core>

#include <optional>

namespace korva_free::learn {

// Encoded training data: class positions 0 … K−1 per row and one weight per row.
struct LogisticData {
    const Eigen::MatrixXd& X;
    const Eigen::VectorXi& codes;
    int n_classes = 2;
    const Eigen::VectorXd& weights;
};

struct LogisticPenalty {
    double C = 1.0;         // inverse penalty strength; +inf removes the penalty
    double l1_ratio = 0.0;  // share of the L1 part, 0 … 1
    double l1() const;      // r / C
    double l2() const;      // (1 − r) / C
};

struct LogisticControl {
    bool fit_intercept = true;
    int max_iter = 100;  // Newton steps
    // The solver stops once the largest violation of the optimality conditions, measured on the
    // mean-loss scale, is below tol * 1e-4 times its size at the zero start (at least 1). Newton's
    // quadratic convergence makes the extra digits cheap, so fits of different solvers and warm
    // starts meet at the same optimum.
    double tol = 1e-4;
};

// Coefficients in scikit-learn's layout: one row per coefficient vector (1 for two classes, K
// otherwise), p columns; one intercept per row (zeros without an intercept).
struct LogisticCoefs {
    Eigen::MatrixXd coef;
    Eigen::VectorXd intercept;
};

struct LogisticSolution {
    LogisticCoefs coefs;
    int n_iter = 0;
    bool converged = false;
};

// Rows of the coefficient matrix for K classes: 1 when K == 2, else K.
int coef_rows(int n_classes);

// Minimises the objective from `start` (zeros when absent). The multinomial intercepts come back
// centred to sum zero, the representative gradient methods started at zero reach.
LogisticSolution solve_logistic(const LogisticData& data, const LogisticPenalty& penalty,
                                const LogisticControl& control,
                                const std::optional<LogisticCoefs>& start = std::nullopt);

// The objective above at the given coefficients.
double logistic_objective(const LogisticData& data, const LogisticPenalty& penalty,
                          const LogisticCoefs& coefs);

}  // namespace korva_free::learn
