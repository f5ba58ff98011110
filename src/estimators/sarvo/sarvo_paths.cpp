// Building blocks of Sarvo: the relaxation grid, the two forms of path call, active sets and the
// least-squares refit.
#include <Eigen/Dense>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>

#include "estimators/sarvo/sarvo_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/turbosolve.hpp"
#include "korva_free/warnings.hpp"
#include "platform/linalg/linspace.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::estimators {

namespace {

learn::PathSolver solver_of(const SarvoSolverChoice& choice) {
    return choice.path == SarvoSolverChoice::Path::working_set ? learn::PathSolver::working_set
                                                                : learn::PathSolver::coordinate_descent;
}

learn::PathOptions path_options(const SarvoSolverChoice& choice, double l1_ratio, double tol) {
    learn::PathOptions options;
    options.l1_ratio = l1_ratio;
    options.eps = 0.001;
    options.tol = tol;
    options.check_input = choice.check_input;
    options.prune = choice.prune;
    return options;
}

}  // namespace

// Near-square is tested before wide, so an L1 share at or below the threshold keeps a near-square
// problem off the working set. With l1_threshold 0.3 and l1_ratio 0.95, 100 x 100 takes the
// working set, 400 x 400 takes coordinate descent because n is not below 350, and 90 x 100 takes
// the working set at any l1_ratio since 90 < 95.
SarvoSolverChoice::Path path_for_size(Eigen::Index n, Eigen::Index p, double l1_ratio, double l1_threshold) {
    using Path = SarvoSolverChoice::Path;
    const double rows = static_cast<double>(n), cols = static_cast<double>(p);
    // Fewer than 50 columns settles the choice whatever the row count, even for p > n.
    if (p < 50) return Path::coordinate_descent;
    if (0.95 * cols < rows && rows < 1.05 * cols) {
        return (l1_ratio > l1_threshold && n < 350) ? Path::working_set : Path::coordinate_descent;
    }
    if (rows < 0.95 * cols) return Path::working_set;
    return Path::coordinate_descent;
}

// Each path gets one flag of its own: input checking for coordinate descent, pruning for the
// working set. The other flag keeps its default, and both reach the solver through path_options.
SarvoSolverChoice sarvo_solver_choice(Eigen::Index n, Eigen::Index p, double l1_ratio) {
    SarvoSolverChoice choice;
    choice.path = path_for_size(n, p, l1_ratio, 0.3);
    if (choice.path == SarvoSolverChoice::Path::coordinate_descent) {
        choice.check_input = true;
    } else {
        choice.prune = true;
    }
    return choice;
}

RelaxationSettings relaxation_settings(Eigen::Index n, Eigen::Index p, std::optional<double> tol) {
    RelaxationSettings s;
    double default_cv_tol = 1e-3;
    if (p > 15 * n) {
        // Very wide data: a short grid that stays near the penalised fit.
        const double ratio = std::log(static_cast<double>(p)) / std::sqrt(static_cast<double>(n));
        const double theta_min = std::clamp(0.5 * ratio, 0.01, 1.0);
        s.theta_grid = linalg::linspace(1.0, theta_min, 6);
        default_cv_tol = 1e-4;
    } else {
        s.theta_grid = linalg::linspace(1.0, 0.0, 11);
        // Replaces the exact 0 at the end of the eleven points, so every theta stays strictly
        // positive while the grid still decreases.
        s.theta_grid(10) = 1e-9;
    }
    // A caller's tol can tighten the full-data path but not loosen it, whereas the fold paths take
    // it as given. A tol of 1e-2 gives main_tol 1e-4 and cv_tol 1e-2; 1e-6 gives 1e-6 for both.
    // The tighter default for very wide data applies only when no tol is passed.
    s.main_tol = tol ? std::min(1e-4, *tol) : 1e-4;
    s.cv_tol = tol ? *tol : default_cv_tol;
    return s;
}

learn::PathResult generated_path(const SarvoSolverChoice& choice, const Eigen::MatrixXd& X,
                                 const Eigen::VectorXd& y, double l1_ratio, int n_alphas, double tol) {
    learn::PathOptions options = path_options(choice, l1_ratio, tol);
    options.n_alphas = n_alphas;
    // The guard needs a name: an unnamed temporary would be destroyed at the end of this
    // statement, before the solver runs in the return expression.
    SilenceWarnings quiet({WarningCategory::Future});
    return learn::regularization_path(solver_of(choice), X, y, options);
}

learn::PathResult generated_path(const SarvoSolverChoice& choice, const learn::GramSystem& system, double l1_ratio,
                                 int n_alphas, double tol) {
    // The path is read only by this assertion. With assertions compiled out, a working-set choice
    // would still be solved by coordinate descent.
    assert(choice.path == SarvoSolverChoice::Path::coordinate_descent && "only coordinate descent has a Gram variant");
    learn::PathOptions options = path_options(choice, l1_ratio, tol);
    options.n_alphas = n_alphas;
    SilenceWarnings quiet({WarningCategory::Future});
    return learn::enet_path(system, options);
}

learn::PathResult explicit_path(const learn::GramSystem& system, double l1_ratio, const Eigen::VectorXd& coef_init,
                                const Eigen::VectorXd& alphas, double tol) {
    // No choice is passed in because a Gram system has a single solver. Only the check_input and
    // prune fields of this temporary reach the options, and prune keeps its default.
    learn::PathOptions options = path_options(SarvoSolverChoice{.check_input = true}, l1_ratio, tol);
    options.alphas = alphas;
    options.coef_init = coef_init;
    return learn::enet_path(system, options);
}

learn::PathResult explicit_path(const SarvoSolverChoice& choice, const Eigen::MatrixXd& X,
                                const Eigen::VectorXd& y, double l1_ratio, const Eigen::VectorXd& coef_init,
                                const Eigen::VectorXd& alphas, double tol) {
    learn::PathOptions options = path_options(choice, l1_ratio, tol);
    options.alphas = alphas;
    options.coef_init = coef_init;
    return learn::regularization_path(solver_of(choice), X, y, options);
}

std::vector<Eigen::Index> active_columns(const Eigen::Ref<const Eigen::VectorXd>& beta) {
    std::vector<Eigen::Index> active;
    // maxCoeff needs at least one entry, so an empty vector returns early.
    if (beta.size() == 0) return active;
    active.reserve(static_cast<std::size_t>(beta.size()));
    // The cut follows the scale of the coefficients: with a largest magnitude of 2 it is 2e-9, so
    // 3e-9 stays and 1e-9 is dropped. For an all-zero vector the cut is 0, and the strict
    // comparison below leaves no column active.
    const double cut = 1e-9 * beta.cwiseAbs().maxCoeff();
    for (Eigen::Index j = 0; j < beta.size(); ++j) {
        if (std::abs(beta(j)) > cut) active.push_back(j);
    }
    return active;
}

// Compares position by position over the length of a, so b must be at least as long. There is no
// tolerance: 1e-300 against 0 disagrees, while 0.0 and -0.0 agree. Two empty vectors agree.
bool signs_agree(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    // NaN has no sign and never agrees.
    auto sign = [](double x) { return std::isnan(x) ? std::numeric_limits<double>::quiet_NaN()
                                                    : static_cast<double>((x > 0) - (x < 0)); };
    for (Eigen::Index j = 0; j < a.size(); ++j) {
        if (!(sign(a(j)) == sign(b(j)))) return false;
    }
    return true;
}

// Column k of the result is column columns[k] of X, so coefficients fitted on the copy are in the
// order of the list and must be mapped back through it.
Eigen::MatrixXd take_columns(const Eigen::MatrixXd& X, const std::vector<Eigen::Index>& columns) {
    Eigen::MatrixXd out(X.rows(), static_cast<Eigen::Index>(columns.size()));
    for (std::size_t k = 0; k < columns.size(); ++k) out.col(static_cast<Eigen::Index>(k)) = X.col(columns[k]);
    return out;
}

Eigen::VectorXd take_entries(const Eigen::Ref<const Eigen::VectorXd>& v, const std::vector<Eigen::Index>& entries) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(entries.size()));
    for (std::size_t k = 0; k < entries.size(); ++k) out(static_cast<Eigen::Index>(k)) = v(entries[k]);
    return out;
}

// No intercept is fitted, so X and y must already be centred. turbosolve applies the ridge only on
// its normal-equation route; with 10 rows and 60 columns, a ratio of 6 above its limit of 5, it
// returns the minimum-norm solution without a penalty.
Eigen::VectorXd least_squares_refit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, int verbose) {
    return turbosolve(X, y, {.fit_intercept = false, .ridge = true, .SSE = false, .verbose = verbose}).betas;
}

double mean_of(const Eigen::VectorXd& v) { return linalg::numpy_mean(v); }

}  // namespace korva_free::estimators
