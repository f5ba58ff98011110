#pragma once
// Internals of Sarvo: the relaxation grid, the path calls, the per-fold error grid over
// (penalty position, relaxation factor) and the selection rule with its standard-error allowance.
#include <Eigen/Core>

#include <functional>
#include <optional>
#include <vector>

#include "korva_free/sarvo.hpp"
#include "platform/learn/linear/enet_path.hpp"

namespace korva_free::estimators {
class CentredTraining;
}

namespace korva_free::estimators {

// The size rule shared by the path choice (threshold 0.3) and the non-relaxed estimator choice (0.4):
// the working set for wide problems and for square ones of modest size.
SarvoSolverChoice::Path path_for_size(Eigen::Index n, Eigen::Index p, double l1_ratio, double l1_threshold);

// The path operation for a problem of n rows and p columns at L1 share l1_ratio (Sarvo::get_solver).
SarvoSolverChoice sarvo_solver_choice(Eigen::Index n, Eigen::Index p, double l1_ratio);
// How the cross-validation picks the path operation of each problem it solves.
using SolverRule = std::function<SarvoSolverChoice(Eigen::Index n, Eigen::Index p, double l1_ratio)>;

// The theta grid (1 first, never increasing) and the tolerances of the full-data and fold paths.
struct RelaxationSettings {
    Eigen::VectorXd theta_grid;
    double main_tol = 1e-4;
    double cv_tol = 1e-3;
};
RelaxationSettings relaxation_settings(Eigen::Index n, Eigen::Index p, std::optional<double> tol);

// Path on a generated grid of `n_alphas` penalties (largest first, smallest 0.001 times the largest).
learn::PathResult generated_path(const SarvoSolverChoice& choice, const Eigen::MatrixXd& X,
                                 const Eigen::VectorXd& y, double l1_ratio, int n_alphas, double tol);
// Path on the given penalties, warm-started from `coef_init`.
learn::PathResult explicit_path(const SarvoSolverChoice& choice, const Eigen::MatrixXd& X,
                                const Eigen::VectorXd& y, double l1_ratio, const Eigen::VectorXd& coef_init,
                                const Eigen::VectorXd& alphas, double tol);
// Both forms on a Gram system, for a coordinate-descent choice on more rows than columns.
learn::PathResult generated_path(const SarvoSolverChoice& choice, const learn::GramSystem& system, double l1_ratio,
                                 int n_alphas, double tol);
learn::PathResult explicit_path(const learn::GramSystem& system, double l1_ratio, const Eigen::VectorXd& coef_init,
                                const Eigen::VectorXd& alphas, double tol);

// Columns whose coefficient exceeds 1e-9 times the largest magnitude, ascending.
std::vector<Eigen::Index> active_columns(const Eigen::Ref<const Eigen::VectorXd>& beta);
// Every entry has the same sign (-1, 0, +1) in both vectors.
bool signs_agree(const Eigen::VectorXd& a, const Eigen::VectorXd& b);

Eigen::MatrixXd take_columns(const Eigen::MatrixXd& X, const std::vector<Eigen::Index>& columns);
Eigen::VectorXd take_entries(const Eigen::Ref<const Eigen::VectorXd>& v, const std::vector<Eigen::Index>& entries);

// Least squares without intercept and with the automatic ridge: the refit of the active columns.
Eigen::VectorXd least_squares_refit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, int verbose);

struct PenaltyThetaChoice {
    int lambda_idx = 0;
    double theta = 1.0;
    friend bool operator==(const PenaltyThetaChoice&, const PenaltyThetaChoice&) = default;
};

// The choice from the fold grids (one n_alphas x n_thetas matrix of test errors per fold): the
// strongest penalty within se_mult standard errors of the smallest mean error, and within it the
// largest theta when there are fewer rows than columns, else the smallest, among the tied minima. A
// cell whose mean error is undefined (NaN) never wins; an all-NaN grid gives the first cell.
PenaltyThetaChoice select_penalty_and_theta(const std::vector<Eigen::MatrixXd>& fold_errors,
                                            const Eigen::VectorXd& theta_grid, double se_mult,
                                            Eigen::Index n_samples, Eigen::Index n_features);

// What the cross-validation reads of the estimator besides its solver rule.
struct SarvoCVSettings {
    double l1_ratio = 0.95;
    int n_alphas = 50;
    int cv_n_folds = 5;
    bool TS = false;
    double se_mult = 1.0;
    double cv_tol = 1e-3;
    Eigen::VectorXd theta_grid;
};

// One fold: the test error of every (penalty position, theta) pair, n_alphas x n_thetas, on the raw
// test rows. Refits and relaxed paths are computed once per distinct active set, at its first
// (strongest) position, and test predictions only where an error reads them.
Eigen::MatrixXd compute_path_mse(const SolverRule& solver_rule, const SarvoCVSettings& settings,
                                 const CentredTraining& train, const Eigen::Ref<const Eigen::MatrixXd>& X_test,
                                 const Eigen::VectorXd& y_test, const Eigen::MatrixXd& path_coefs,
                                 const Eigen::VectorXd& path_alphas, const Eigen::RowVectorXd& Xt_mean,
                                 double yt_mean);

// The fold loop over the raw (uncentred) data and the selection.
PenaltyThetaChoice perform_cv(const SolverRule& solver_rule, const SarvoCVSettings& settings, const Eigen::MatrixXd& X,
                              const Eigen::VectorXd& y);

// The mean of a vector as numpy takes it (pairwise summation).
double mean_of(const Eigen::VectorXd& v);

}  // namespace korva_free::estimators
