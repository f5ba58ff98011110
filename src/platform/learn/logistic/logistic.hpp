#pragma once
// Penalised logistic regression on a fixed C (scikit-learn 1.2's LogisticRegression with an
// elastic-net penalty whose L1 share is `l1_ratio`: 0 is the ridge penalty, 1 the lasso).
// Two classes fit one coefficient vector for the larger label; more classes fit the full softmax.
#include <Eigen/Core>

#include <optional>
#include <string>

#include "platform/learn/logistic/logistic_labels.hpp"
#include "platform/learn/logistic/logistic_model.hpp"

namespace korva_free::learn {

struct LogisticRegressionOptions {
    double C = 1.0;                           // inverse penalty strength, > 0 (inf: no penalty)
    double l1_ratio = 0.0;                    // L1 share of the penalty, 0 … 1
    bool fit_intercept = true;                // an unpenalised intercept per coefficient vector
    std::string solver = "lbfgs";             // accepted names; every one runs the Newton solver
    int max_iter = 100;                       // Newton steps
    std::optional<ClassWeight> class_weight = std::nullopt;  // None, "balanced" or a weight per label
    double tol = 1e-4;                        // stopping tolerance (see LogisticControl)
    std::optional<int> random_state = std::nullopt;          // accepted for compatibility; the solver is deterministic
};

// ValueError unless the solver name is one of scikit-learn's.
void check_solver(const std::string& solver, const char* estimator);

class LogisticRegression : public LogisticModel {
public:
    LogisticRegression() : LogisticModel("LogisticRegression") {}
    explicit LogisticRegression(LogisticRegressionOptions options)
        : LogisticModel("LogisticRegression"), options(std::move(options)) {}

    // Learns from (X, y); returns the estimator. Warns (ConvergenceWarning) when max_iter Newton
    // steps did not reach the tolerance.
    LogisticRegression& fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y);

    LogisticRegressionOptions options;
    int n_iter_ = 0;
};

}  // namespace korva_free::learn
