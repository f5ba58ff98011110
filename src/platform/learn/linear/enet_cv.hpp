#pragma once
// Cross-validated elastic net (scikit-learn 1.2's ElasticNetCV given explicit folds): one penalty
// grid from all rows, a path on every training part (centred by its own means when an intercept is
// fitted), the held-out mean squared error per penalty and fold, the first penalty of smallest
// fold-mean error, and a refit on all rows at that penalty. Each training part is centred as it is
// gathered, and for the Gram variant only its Gram system is formed (block by block, through BLAS).
// Unlike scikit-learn, whose refit under 'auto' never uses the Gram variant, the refit uses it on more
// rows than columns: the same coordinate updates and stopping rule, on X'X instead of the residual.
#include <Eigen/Core>

#include <optional>

#include "korva_free/value.hpp"
#include "platform/learn/folds/folds.hpp"
#include "platform/learn/linear/enet_path.hpp"

namespace korva_free::learn {

struct ElasticNetCVOptions {
    double l1_ratio = 0.5;                  // L1 share of the penalty
    double eps = 1e-3;                      // smallest / largest penalty of the generated grid
    int n_alphas = 100;                     // length of the generated grid
    std::optional<Eigen::VectorXd> alphas{};  // explicit grid; None: generated from all rows
    bool fit_intercept = true;              // centre each training part (and the refit) by its means
    AutoOr<bool> precompute{};              // Gram variant; 'auto': each path (folds, refit) with more rows than columns
    int max_iter = 1000;                    // epochs per penalty
    double tol = 1e-4;                      // duality-gap tolerance relative to y'y
    PathSolver solver = PathSolver::coordinate_descent;  // path operation of the folds and the refit
    int p0 = 10;                            // working-set solver: first working-set size
    bool prune = true;                      // working-set solver: size the working set from the support
};

class ElasticNetCV {
public:
    ElasticNetCV() = default;
    explicit ElasticNetCV(ElasticNetCVOptions options) : options_(std::move(options)) {}

    // Learns from (X, y) with the given (train, test) folds; returns the estimator.
    ElasticNetCV& fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Folds& folds);
    // X * coef_ + intercept_. ValueError before `fit` or on a column-count mismatch.
    Eigen::VectorXd predict(const Eigen::MatrixXd& X) const;

    const ElasticNetCVOptions& options() const { return options_; }
    bool is_fitted() const { return fitted_; }

    // Learned attributes.
    double alpha_ = 0.0;          // the chosen penalty
    Eigen::VectorXd alphas_;      // the grid shared by every fold, descending
    Eigen::MatrixXd mse_path_;    // held-out mean squared error: one row per penalty, one column per fold
    Eigen::VectorXd coef_;        // slopes of the refit on all rows
    double intercept_ = 0.0;      // intercept of the refit (0 without intercept)
    double dual_gap_ = 0.0;       // duality gap of the refit
    int n_iter_ = 0;              // epochs of the refit

private:
    ElasticNetCVOptions options_;
    bool fitted_ = false;
};

// The single-penalty fit used for the refit (scikit-learn's ElasticNet.fit): centres X and y when
// fitting an intercept and solves from zero; 'auto' precompute takes the Gram variant on more rows
// than columns.
struct ElasticNetFit {
    Eigen::VectorXd coef;
    double intercept = 0.0;
    double dual_gap = 0.0;
    int n_iter = 0;
};
ElasticNetFit elastic_net_fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double alpha,
                              const ElasticNetCVOptions& options);

}  // namespace korva_free::learn
