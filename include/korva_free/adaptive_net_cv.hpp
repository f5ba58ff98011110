#pragma once
// AdaptiveNetCV: the adaptive elastic net. A ridge pilot with a cross-validated penalty gives pilot
// slopes c; a cross-validated elastic net then runs on the columns rescaled by |c_j|^gamma, so that
// features with large pilot slopes are penalised less, and its slopes are mapped back to the
// original columns. gamma is given, or chosen among 0, 0.5, 1 and 2 by a Bayesian information
// criterion computed from the cross-validation errors.
#include <Eigen/Core>

#include <optional>
#include <string>

#include "korva_free/value.hpp"

namespace korva_free {

struct AdaptiveNetCVOptions {
    double l1_ratio = 0.5;        // L1 share of the penalty: 1 is the lasso, near 0 approaches ridge
    TextOrNumber gamma = "cv";    // adaptive exponent, or 'cv' (any letter case) to choose it by the criterion
    int alphas = 50;              // penalties on the elastic-net path
    int cv_n_folds = 5;           // folds; `fit` lowers it to what the number of rows allows
    double eps = 0.001;           // smallest / largest penalty on the path
    bool fit_intercept = true;    // intercept in the pilot and in the elastic net
    int max_iter = 100;           // iteration cap of the coordinate-descent solver
    double tol = 0.0001;          // convergence tolerance of the coordinate-descent solver
    bool TS = false;              // forward-chaining time-series folds instead of shuffled folds
};

// The fitted ridge pilot.
struct RidgePilot {
    double alpha_ = 0.0;          // the penalty its cross-validation chose
    Eigen::VectorXd coef_;        // pilot slopes c
    double intercept_ = 0.0;
};

// A fitted cross-validated elastic net (on the rescaled columns).
struct CrossValidatedElasticNet {
    double alpha_ = 0.0;          // the chosen penalty
    Eigen::VectorXd alphas_;      // the path's penalties, descending
    Eigen::MatrixXd mse_path_;    // held-out mean squared error: one row per penalty, one column per fold
    Eigen::VectorXd coef_;        // slopes of the refit on all rows
    double intercept_ = 0.0;
};

class AdaptiveNetCV {
public:
    explicit AdaptiveNetCV(const AdaptiveNetCVOptions& options = {});

    // Learns as described above; returns the estimator.
    AdaptiveNetCV& fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y);
    // X * coef_ + intercept_. AttributeError before `fit`; ValueError on a column-count mismatch.
    Eigen::VectorXd predict(const Eigen::MatrixXd& X) const;
    // R^2 of predict(X) against y.
    double score(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) const;

    // The nine constructor parameters with their current values, in scikit-learn's order (sorted by name).
    ValueDict get_params(bool deep = true) const;
    // Assigns parameters by name; returns the estimator. ValueError on an unknown name, TypeError on
    // a value of the wrong kind.
    AdaptiveNetCV& set_params(const ValueDict& params);
    // "AdaptiveNetCV(...)" listing the parameters that differ from their defaults.
    std::string repr() const;

    // Parameters, under their own names.
    double l1_ratio;
    TextOrNumber gamma;
    int alphas;
    int cv_n_folds;
    double eps;
    bool fit_intercept;
    int max_iter;
    double tol;
    bool TS;

    // Learned state, replaced by every fit.
    std::optional<Eigen::Index> n_features_in_;
    std::optional<RidgePilot> stage1_;
    std::optional<double> gamma_;
    std::optional<Eigen::VectorXd> weights_;
    std::optional<CrossValidatedElasticNet> model_;
    std::optional<Eigen::VectorXd> coef_;
    std::optional<double> intercept_;
};

}  // namespace korva_free
