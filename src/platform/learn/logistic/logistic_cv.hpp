#pragma once
// Cross-validated penalised logistic regression (scikit-learn 1.2's LogisticRegressionCV with an
// elastic-net penalty): for every fold and L1 share a warm-started path over the C grid, scored on
// the held-out rows; the (L1 share, C) cell with the largest fold-summed score, the first on ties
// in (share, C) order, is refitted on all rows.
#include <Eigen/Core>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/learn/folds/folds.hpp"
#include "platform/learn/logistic/logistic_labels.hpp"
#include "platform/learn/logistic/logistic_model.hpp"

namespace korva_free::learn {

// A count of grid points (np.logspace(-4, 4, Cs)) or the grid itself.
using CsSpec = std::variant<int, std::vector<double>>;
// A fold count (stratified folds without shuffling) or explicit (train, test) pairs.
using CVSpec = std::variant<int, Folds>;

struct LogisticRegressionCVOptions {
    CsSpec Cs = 10;                           // the C grid, in the order the paths follow it
    bool fit_intercept = true;                // an unpenalised intercept per coefficient vector
    CVSpec cv = 5;                            // fold count or explicit folds
    std::optional<std::string> scoring = std::nullopt;       // "neg_log_loss" or "accuracy"; None: accuracy
    std::string solver = "lbfgs";             // accepted names; every one runs the Newton solver
    double tol = 1e-4;                        // stopping tolerance of every fit (see LogisticControl)
    int max_iter = 100;                       // Newton steps of every fit
    std::optional<ClassWeight> class_weight = std::nullopt;  // None, "balanced" (from all rows) or a weight per label
    std::optional<int> n_jobs = std::nullopt;                // fold paths run on this many threads (-1: one per core)
    std::optional<int> random_state = std::nullopt;          // accepted for compatibility; the solver is deterministic
    std::vector<double> l1_ratios = {0.0};    // L1 shares tried, 0 … 1
};

// np.logspace(start, stop, num): 10 ** np.linspace(start, stop, num), the last exponent exactly `stop`.
std::vector<double> logspace(double start, double stop, int num);

class LogisticRegressionCV : public LogisticModel {
public:
    LogisticRegressionCV() : LogisticModel("LogisticRegressionCV") {}
    explicit LogisticRegressionCV(LogisticRegressionCVOptions options)
        : LogisticModel("LogisticRegressionCV"), options(std::move(options)) {}

    // Learns from (X, y); returns the estimator. Warns (ConvergenceWarning) once when a fit stopped
    // at max_iter before reaching the tolerance.
    LogisticRegressionCV& fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y);

    LogisticRegressionCVOptions options;

    // Learned attributes (besides those of LogisticModel).
    std::vector<double> Cs_;         // the C grid used
    std::vector<double> l1_ratios_;  // the L1 shares used
    double C_ = 0.0;                 // chosen C, an element of Cs_
    double l1_ratio_ = 0.0;          // chosen L1 share, an element of l1_ratios_
    // scores_[fold](ratio, C): held-out score, greater is better.
    std::vector<Eigen::MatrixXd> scores_;
    // coefs_paths_[fold][ratio][C]: the fold's coefficients, one row per coefficient vector,
    // the intercept as an extra last column when it is fitted.
    std::vector<std::vector<std::vector<Eigen::MatrixXd>>> coefs_paths_;
    int n_iter_ = 0;  // Newton steps of the refit
};

}  // namespace korva_free::learn
