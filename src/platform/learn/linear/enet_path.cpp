/*
 * Computes elastic-net paths by coordinate descent, on the rows with a running residual or on X'X
 * and X'y alone. Both forms follow the same steps: check the input, let `start_path` settle the
 * penalties, then solve them in order with one coefficient vector that carries each solution into
 * the next solve. The rows overload hands over to the Gram overload when that form is chosen, and
 * `regularization_path` picks between this solver and the working-set one.
 */
#include "platform/learn/linear/enet_path.hpp"

#include <cassert>

#include "platform/learn/linear/path_setup.hpp"
#include "platform/linalg/products.hpp"

namespace korva_free::learn {
namespace {

bool use_gram(const Eigen::MatrixXd& X, const AutoOr<bool>& precompute) {
    return precompute.is_auto() ? X.rows() > X.cols() : precompute.value();
}

}  // namespace

// X and y are left unchanged; only the product X'y is formed from centred values, as the grid
// needs nothing else from the data. The options are checked before any mean is taken.
Eigen::VectorXd alpha_grid(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const AlphaGridOptions& options) {
    const PathOptions path_options{.l1_ratio = options.l1_ratio, .eps = options.eps, .n_alphas = options.n_alphas};
    detail::check_path_inputs(X, y, path_options);
    Eigen::VectorXd Xy;
    if (options.fit_intercept) {
        const Eigen::RowVectorXd X_mean = X.colwise().mean();
        const Eigen::VectorXd y_c = y.array() - y.mean();
        Xy.noalias() = (X.rowwise() - X_mean).transpose() * y_c;
    } else {
        Xy.noalias() = X.transpose() * y;
    }
    return detail::path_alphas(X.rows(), Xy, path_options);
}

PathResult enet_path(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const PathOptions& options) {
    detail::check_path_inputs(X, y, options);
    const Eigen::Index n = X.rows();
    const Eigen::Index p = X.cols();
    const Eigen::VectorXd Xy = X.transpose() * y;
    if (use_gram(X, options.precompute)) {
        const Eigen::MatrixXd Q = linalg::gram(X);
        // Q, Xy and the temporary system are held by reference, which is enough because the path
        // is complete before this returns.
        return enet_path(GramSystem{Q, Xy, y.squaredNorm(), n}, options);
    }

    PathResult result = detail::start_path(n, p, Xy, options);
    const Eigen::Index m = result.alphas.size();

    // Work vectors shared by every penalty of the path.
    Eigen::VectorXd w = detail::starting_coefficients(p, options);
    Eigen::VectorXd XtA(p);
    Eigen::VectorXd residual(n);
    const Eigen::VectorXd norm_cols = X.colwise().squaredNorm().transpose();

    const double dn = static_cast<double>(n);
    for (Eigen::Index i = 0; i < m; ++i) {
        // The solver works on the objective multiplied by n, so both penalties are scaled by n:
        // alpha 0.1, an L1 share of 0.8 and 200 rows give 16 and 4.
        const double l1_reg = result.alphas[i] * options.l1_ratio * dn;
        const double l2_reg = result.alphas[i] * (1.0 - options.l1_ratio) * dn;
        // w enters as the previous penalty's solution and leaves as this one's, so resetting it or
        // changing the order of the penalties would lose the warm start.
        const detail::CdOutcome outcome = detail::cd_residual(w, l1_reg, l2_reg, X, y, norm_cols, residual, XtA,
                                                              options.max_iter, options.tol);
        detail::record_penalty(result, i, w, outcome, n);
    }
    return result;
}

// The work vectors have one entry per column and none per row, so the size of the solve does not
// grow with the number of rows.
PathResult enet_path(const GramSystem& system, const PathOptions& options) {
    const Eigen::Index n = system.n_samples;
    const Eigen::Index p = system.gram.cols();
    // A system carries no target vector, so the row count also stands for the length of y.
    detail::check_path_inputs(n, p, n, options);
    // Checked only in builds with assertions on; callers must supply matching shapes themselves.
    assert(system.gram.rows() == p && system.Xy.size() == p && "a Gram system is square, X'y one entry per column");

    PathResult result = detail::start_path(n, p, system.Xy, options);
    const Eigen::Index m = result.alphas.size();
    Eigen::VectorXd w = detail::starting_coefficients(p, options);
    Eigen::VectorXd XtA(p);
    Eigen::VectorXd H(p);
    const double dn = static_cast<double>(n);
    for (Eigen::Index i = 0; i < m; ++i) {
        const double l1_reg = result.alphas[i] * options.l1_ratio * dn;
        const double l2_reg = result.alphas[i] * (1.0 - options.l1_ratio) * dn;
        const detail::CdOutcome outcome = detail::cd_gram(w, l1_reg, l2_reg, system.gram, system.Xy, system.y_norm2,
                                                          H, XtA, options.max_iter, options.tol);
        detail::record_penalty(result, i, w, outcome, n);
    }
    return result;
}

PathResult regularization_path(PathSolver solver, const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                               const PathOptions& options) {
    switch (solver) {
        case PathSolver::coordinate_descent:
            return enet_path(X, y, options);
        case PathSolver::working_set:
            return working_set_path(X, y, options);
    }
    // Reached only by a value outside the enumeration; with assertions off, such a value yields an
    // empty result.
    assert(false && "every path solver is handled above");
    return {};
}

}  // namespace korva_free::learn
