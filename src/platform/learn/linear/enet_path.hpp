#pragma once
// Elastic-net regularisation paths without intercept, scikit-learn 1.2's `enet_path` contract.
//
// For each penalty alpha the solvers minimise
//     1/(2n) ||y - Xw||^2 + alpha * l1_ratio * ||w||_1 + alpha * (1 - l1_ratio) / 2 * ||w||^2
// starting from the previous penalty's solution (warm start), and stop when the duality gap falls
// below tol * y'y (on the n-times-larger scale the solvers work on) or after `max_iter` epochs.
// Neither solver centres the data: a caller that fits an intercept centres X and y first.
#include <Eigen/Core>

#include <optional>
#include <vector>

#include "korva_free/value.hpp"

namespace korva_free::learn {

// Which path operation computes a path: cyclic coordinate descent over all features (with its Gram
// variant), or coordinate descent on a working set grown from the features that violate optimality
// most, stopped by the duality gap of the full problem.
enum class PathSolver { coordinate_descent, working_set };

struct PathOptions {
    double l1_ratio = 0.5;                  // L1 share of the penalty, in [0, 1]
    double eps = 1e-3;                      // smallest / largest penalty of a generated grid
    int n_alphas = 100;                     // length of a generated grid
    std::optional<Eigen::VectorXd> alphas{};  // explicit grid, used largest first; None: generated
    AutoOr<bool> precompute{};              // Gram variant; 'auto': when rows outnumber columns (coordinate descent only)
    std::optional<Eigen::VectorXd> coef_init{};  // starting coefficients of the first penalty; None: zeros
    int max_iter = 1000;                    // epochs per penalty (working set: outer iterations per penalty)
    double tol = 1e-4;                      // duality-gap tolerance relative to y'y
    bool check_input = true;                // accepted for the call contract; shapes are always checked
    // Working-set solver only.
    int p0 = 10;                            // first working-set size
    bool prune = true;                      // size the working set from the support (else double it)
    int max_epochs = 50000;                 // inner coordinate-descent epochs per penalty, all working sets together
};

struct PathResult {
    Eigen::VectorXd alphas;       // penalties, descending
    Eigen::MatrixXd coefs;        // p x m: column j solves the problem for alphas[j]
    Eigen::VectorXd dual_gaps;    // final duality gap per penalty, on the 1/(2n) scale
    std::vector<int> n_iters;     // epochs (working set: inner epochs) per penalty
};

struct AlphaGridOptions {
    double l1_ratio = 1.0;     // L1 share; 0 cannot generate a grid
    bool fit_intercept = true; // centre X and y before X'y
    double eps = 1e-3;         // smallest / largest penalty
    int n_alphas = 100;        // number of penalties
};

// `_alpha_grid`: alpha_max = max_j |x_j'y| / (n * l1_ratio), then n_alphas log-spaced penalties from
// alpha_max down to eps * alpha_max; when alpha_max <= 1e-15 every penalty is 1e-15.
Eigen::VectorXd alpha_grid(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                           const AlphaGridOptions& options = {});

// The coordinate-descent path (`enet_path`). With the Gram variant (precompute true, or 'auto' with
// more rows than columns) the epochs run on X'X and X'y instead of the residual.
PathResult enet_path(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const PathOptions& options = {});

// What the Gram variant reads of a problem: X'X, X'y, y'y and the number of rows. A caller that holds
// these (a Gram matrix formed block by block, or the block of a larger one that belongs to some of its
// columns) solves without the rows themselves.
struct GramSystem {
    const Eigen::MatrixXd& gram;   // X'X, both triangles
    const Eigen::VectorXd& Xy;     // X'y
    double y_norm2 = 0.0;          // y'y
    Eigen::Index n_samples = 0;    // rows of X
};
// The coordinate-descent path of the Gram variant on a formed system; `precompute` is not read.
PathResult enet_path(const GramSystem& system, const PathOptions& options = {});

// The working-set path: same contract and same stopping rule, so both reach the same solutions.
PathResult working_set_path(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                            const PathOptions& options = {});

// Dispatch on the solver.
PathResult regularization_path(PathSolver solver, const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                               const PathOptions& options = {});

}  // namespace korva_free::learn
