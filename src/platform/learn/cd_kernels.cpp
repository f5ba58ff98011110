/*
 * Minimises ½‖y − Xw‖² + alpha·‖w‖₁ + ½·beta·‖w‖² one coordinate at a time, and holds the input
 * checks, penalty grid and result bookkeeping for a path of such fits. One solver works on X with
 * a running residual, the other on the products Q and q with a running H = Qw. Both compute the
 * duality gap only when a sweep's updates have become small or the sweeps run out, and stop once
 * it is below the scaled tolerance. Iteration counts are appended while coefficients are stored by
 * index, so penalties must be recorded in order from 0.
 */
#include "platform/learn/cd_kernels.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/vector_kernels.hpp"
#include "platform/linalg/linspace.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::learn::detail {
namespace {

double sign_of(double value) {
    if (value == 0.0) return 0.0;
    return value > 0.0 ? 1.0 : -1.0;
}

// Soft-thresholded coordinate update shared by both kernels.
double coordinate_update(double tmp, double alpha, double denominator) {
    // A |tmp| up to alpha gives zero, which is what makes the solution sparse. With alpha 2 and
    // denominator 4, tmp = −5 becomes −0.75 and tmp = 1.5 becomes 0.
    return sign_of(tmp) * std::fmax(std::fabs(tmp) - alpha, 0.0) / denominator;
}

// `values` must not be empty, since entry 0 is read before the loop.
double abs_max(const Eigen::VectorXd& values) {
    double m = std::fabs(values[0]);
    for (Eigen::Index i = 1; i < values.size(); ++i) {
        const double d = std::fabs(values[i]);
        if (d > m) m = d;
    }
    return m;
}

// The residual part of the gap; the dual point is the residual scaled into the feasible set by
// `scale`, which the callers use for the remaining terms.
double residual_gap(double R_norm2, double dual_norm_XtA, double alpha, double& scale) {
    // With R_norm2 = 8, dual norm 4 and alpha 2, scale is 0.5, A_norm2 is 2 and the result is 5.
    // When no scaling is needed both halves are equal, so the sum is R_norm2 itself.
    if (dual_norm_XtA > alpha) {
        scale = alpha / dual_norm_XtA;
        const double A_norm2 = R_norm2 * (scale * scale);
        return 0.5 * (R_norm2 + A_norm2);
    }
    scale = 1.0;
    return R_norm2;
}

}  // namespace

// Bounds how far the objective at `w` lies above its minimum. `residual` must be y − Xw and `XtA`
// must be X'residual − beta·w for this same `w`; stale buffers would make the bound meaningless.
double duality_gap(const Eigen::VectorXd& w, const Eigen::VectorXd& residual, const Eigen::VectorXd& y,
                   const Eigen::VectorXd& XtA, double alpha, double beta) {
    const double dual_norm_XtA = abs_max(XtA);
    const double R_norm2 = residual.squaredNorm();
    const double w_norm2 = w.squaredNorm();
    const double l1_norm = w.lpNorm<1>();
    double scale = 1.0;
    const double gap = residual_gap(R_norm2, dual_norm_XtA, alpha, scale);
    // The squared penalty acts like extra rows of X with target 0 and residual −√beta·w. Its norm
    // therefore enters twice, once as it is and once times scale², while residual.dot(y) needs no
    // extra term.
    return gap + (alpha * l1_norm - scale * residual.dot(y) + 0.5 * beta * (1.0 + scale * scale) * w_norm2);
}

// `tol` is the scaled tolerance that the gap was compared with, not the relative one the solver
// was given.
void warn_not_converged(double gap, double tol, double alpha, bool gram) {
    if (gram) {
        warn(WarningCategory::Convergence,
             "Objective did not converge. You might want to increase the number of iterations. Duality gap: " +
                 pyfmt::repr(gap) + ", tolerance: " + pyfmt::repr(tol),
             "enet_path");
        return;
    }
    std::string message = fmt::format(
        "Objective did not converge. You might want to increase the number of iterations, check the "
        "scale of the features or consider increasing regularisation. Duality gap: {:.3e}, tolerance: "
        "{:.3e}",
        gap, tol);
    if (alpha < std::numeric_limits<double>::epsilon()) {
        message +=
            " Linear regression models with null weight for the l1 regularization term are more "
            "efficiently fitted using ridge regression instead.";
    }
    warn(WarningCategory::Convergence, message, "enet_path");
}

// `w` enters as the starting point and is updated in place. `residual` and `XtA` are work buffers
// whose old contents are overwritten, so they can be reused from one penalty to the next.
// norm_cols[j] must be the squared norm of column j.
CdOutcome cd_residual(Eigen::Ref<Eigen::VectorXd> w, double alpha, double beta, const Eigen::MatrixXd& X,
                      const Eigen::VectorXd& y, const Eigen::VectorXd& norm_cols, Eigen::VectorXd& residual,
                      Eigen::VectorXd& XtA, int max_iter, double tol) {
    const Eigen::Index n = X.rows();
    const Eigen::Index p = X.cols();
    if (alpha == 0.0 && beta == 0.0) {
        warn(WarningCategory::User,
             "Coordinate descent with no regularization may lead to unexpected results and is discouraged.",
             "enet_path");
    }
    residual = y;
    residual.noalias() -= X * w;
    // The test on the updates is relative and keeps the tolerance as given, while the gap is
    // measured against tol·y'y: with tol = 1e-4 and y'y = 50 it must fall below 0.005.
    const double d_w_tol = tol;
    tol *= y.squaredNorm();

    double gap = tol + 1.0;
    int n_iter = 0;
    for (; n_iter < max_iter; ++n_iter) {
        double w_max = 0.0;
        double d_w_max = 0.0;
        for (Eigen::Index j = 0; j < p; ++j) {
            // A zero column cannot change the fit, and with beta 0 its update would divide by
            // zero. Its coefficient stays as it came in.
            if (norm_cols[j] == 0.0) continue;
            const double w_j = w[j];
            const double* column = X.col(j).data();
            // x_j'(R + w_j x_j) without forming R + w_j x_j, and one residual pass per change.
            const double tmp = dot(column, residual.data(), n) + w_j * norm_cols[j];
            w[j] = coordinate_update(tmp, alpha, norm_cols[j] + beta);
            // Keeps residual equal to y − Xw for the next coordinate: a coefficient that drops
            // from 1 to 0.75 gives 0.25 of its column back.
            if (w[j] != w_j) add_scaled(w_j - w[j], column, residual.data(), n);
            d_w_max = std::fmax(d_w_max, std::fabs(w[j] - w_j));
            w_max = std::fmax(w_max, std::fabs(w[j]));
        }
        // Testing w_max first avoids 0/0 when all coefficients are zero. The last sweep always
        // gets here, so the gap that is returned or reported belongs to the final w. If the gap is
        // still too large, sweeping simply goes on.
        if (w_max == 0.0 || d_w_max / w_max < d_w_tol || n_iter == max_iter - 1) {
            // The largest update was small: the duality gap decides.
            XtA.noalias() = X.transpose() * residual;
            XtA -= beta * w;
            gap = duality_gap(w, residual, y, XtA, alpha, beta);
            // n_iter counts from 0, so the number of sweeps done is one more.
            if (gap < tol) return {gap, tol, n_iter + 1};
        }
    }
    warn_not_converged(gap, tol, alpha, false);
    return {gap, tol, max_iter};
}

// Runs the same iteration without X or y: Q is X'X, q is X'y and y_norm2 is y'y, so the cost of an
// update depends on the number of features and not on the samples. H must equal Qw whenever a
// coordinate's turn begins.
CdOutcome cd_gram(Eigen::Ref<Eigen::VectorXd> w, double alpha, double beta, const Eigen::MatrixXd& Q,
                  const Eigen::VectorXd& q, double y_norm2, Eigen::VectorXd& H, Eigen::VectorXd& XtA,
                  int max_iter, double tol) {
    const Eigen::Index p = Q.cols();
    if (alpha == 0.0) {
        warn(WarningCategory::User,
             "Coordinate descent without L1 regularization may lead to unexpected results and is discouraged. "
             "Set l1_ratio > 0 to add L1 regularization.",
             "enet_path");
    }
    H.noalias() = Q * w;
    const double d_w_tol = tol;
    tol *= y_norm2;

    double gap = tol + 1.0;
    int n_iter = 0;
    for (; n_iter < max_iter; ++n_iter) {
        double w_max = 0.0;
        double d_w_max = 0.0;
        for (Eigen::Index j = 0; j < p; ++j) {
            if (Q(j, j) == 0.0) continue;
            const double w_j = w[j];
            // Q is symmetric, so its column j is the row the update needs.
            const auto q_row = Q.col(j);
            // The coordinate's own share has to leave H before tmp is read, and the new share goes
            // back afterwards. With Q(j,j) = 4, w_j = 1, H[j] = 6 and q[j] = 7, H[j] drops to 2
            // and tmp is 5, the same value cd_residual gets as (7 − 6) + 1·4.
            if (w_j != 0.0) H.noalias() -= w_j * q_row;
            const double tmp = q[j] - H[j];
            w[j] = coordinate_update(tmp, alpha, Q(j, j) + beta);
            if (w[j] != 0.0) H.noalias() += w[j] * q_row;
            const double d_w_j = std::fabs(w[j] - w_j);
            if (d_w_j > d_w_max) d_w_max = d_w_j;
            if (std::fabs(w[j]) > w_max) w_max = std::fabs(w[j]);
        }
        if (w_max == 0.0 || d_w_max / w_max < d_w_tol || n_iter == max_iter - 1) {
            const double q_dot_w = w.dot(q);
            // X'R equals q − Qw, so the residual itself is never formed.
            XtA = q - H - beta * w;
            const double dual_norm_XtA = abs_max(XtA);
            // Expands ‖y − Xw‖² with H in place of Qw: y'y = 10, w'H = 4 and q'w = 6 give 2.
            const double R_norm2 = y_norm2 + w.dot(H) - 2.0 * q_dot_w;
            const double w_norm2 = w.squaredNorm();
            double scale = 1.0;
            gap = residual_gap(R_norm2, dual_norm_XtA, alpha, scale);
            // R'y = y'y - q'w for the residual R = y - Xw.
            gap += alpha * w.lpNorm<1>() - scale * y_norm2 + scale * q_dot_w +
                   0.5 * beta * (1.0 + scale * scale) * w_norm2;
            if (gap < tol) return {gap, tol, n_iter + 1};
        }
    }
    warn_not_converged(gap, tol, alpha, true);
    return {gap, tol, max_iter};
}

void check_path_inputs(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const PathOptions& options) {
    if (X.rows() < 1) {
        throw ValueError(fmt::format(
            "Found array with 0 sample(s) (shape=({}, {})) while a minimum of 1 is required.", X.rows(),
            X.cols()));
    }
    if (X.cols() < 1) {
        throw ValueError(fmt::format(
            "Found array with 0 feature(s) (shape=({}, {})) while a minimum of 1 is required.", X.rows(),
            X.cols()));
    }
    if (X.rows() != y.size()) {
        throw ValueError(fmt::format(
            "Found input variables with inconsistent numbers of samples: [{}, {}]", X.rows(), y.size()));
    }
    // The negated form also rejects NaN, which would slip through a test for values below 0 or
    // above 1. The checks of tol and the alphas are written the same way for that reason.
    if (!(options.l1_ratio >= 0.0 && options.l1_ratio <= 1.0)) {
        throw ValueError(fmt::format("l1_ratio must be in [0, 1], got {}.", options.l1_ratio));
    }
    if (options.max_iter < 1) {
        throw ValueError(fmt::format("max_iter must be at least 1, got {}.", options.max_iter));
    }
    if (!(options.tol >= 0.0)) throw ValueError(fmt::format("tol must be >= 0, got {}.", options.tol));
    if (options.coef_init && options.coef_init->size() != X.cols()) {
        throw ValueError(fmt::format("coef_init has {} entries but X has {} columns.",
                                     options.coef_init->size(), X.cols()));
    }
    if (options.alphas) {
        for (Eigen::Index i = 0; i < options.alphas->size(); ++i) {
            if (!((*options.alphas)[i] >= 0.0)) {
                throw ValueError(fmt::format("alphas[{}] == {}, must be >= 0.0.", i, pyfmt::repr((*options.alphas)[i])));
            }
        }
    }
}

PathResult start_path(Eigen::Index n_samples, Eigen::Index p, const Eigen::VectorXd& Xy, const PathOptions& options) {
    PathResult result;
    // The grid comes first because its length sets the number of columns; supplied alphas override
    // n_alphas.
    result.alphas = path_alphas(n_samples, Xy, options);
    const Eigen::Index m = result.alphas.size();
    result.coefs.resize(p, m);
    result.dual_gaps.resize(m);
    result.n_iters.reserve(static_cast<std::size_t>(m));
    return result;
}

void record_penalty(PathResult& result, Eigen::Index i, const Eigen::VectorXd& w, const CdOutcome& outcome,
                    Eigen::Index n_samples) {
    result.coefs.col(i) = w;
    // The solvers' gap belongs to a sum over samples; the division puts it on a per-sample scale,
    // so a gap of 0.5 over 100 samples is stored as 0.005.
    result.dual_gaps[i] = outcome.gap / static_cast<double>(n_samples);
    result.n_iters.push_back(outcome.n_iter);
}

Eigen::VectorXd starting_coefficients(Eigen::Index p, const PathOptions& options) {
    return options.coef_init ? *options.coef_init : Eigen::VectorXd::Zero(p);
}

// Both ends must be positive for the logarithms. The exponents rise from lo to hi and are read
// backwards: hi = 1, lo = 0.001 and num = 4 give 1, 0.1, 0.01, 0.001.
Eigen::VectorXd log_grid_descending(double hi, double lo, int num) {
    const Eigen::VectorXd exponents = linalg::linspace(std::log10(lo), std::log10(hi), num);
    Eigen::VectorXd grid(num);
    for (int i = 0; i < num; ++i) grid[i] = std::pow(10.0, exponents[num - 1 - i]);
    return grid;
}

Eigen::VectorXd path_alphas(Eigen::Index n_samples, const Eigen::VectorXd& Xy, const PathOptions& options) {
    if (options.alphas) {
        Eigen::VectorXd alphas = *options.alphas;
        // Columns of the result follow this descending order, not the caller's. A NaN would break
        // the ordering std::sort relies on, so check_path_inputs has to run first.
        std::sort(alphas.begin(), alphas.end(), [](double a, double b) { return a > b; });
        return alphas;
    }
    // alpha_max below divides by l1_ratio, so a zero ratio has no finite largest penalty.
    if (options.l1_ratio == 0.0) {
        throw ValueError(
            "Automatic alpha grid generation is not supported for l1_ratio=0. Please supply a grid by "
            "providing your estimator with the appropriate `alphas=` argument.");
    }
    if (options.n_alphas < 1) {
        throw ValueError(fmt::format("n_alphas must be at least 1, got {}.", options.n_alphas));
    }
    if (!(options.eps > 0.0)) throw ValueError(fmt::format("eps must be > 0, got {}.", options.eps));
    // Starting from w = 0, coordinate_update leaves all coefficients at zero once its threshold
    // reaches the largest |Xy|. Dividing by n·l1_ratio turns that threshold into a per-sample
    // penalty: 6 with n = 10 and l1_ratio = 0.5 gives 1.2.
    const double n = static_cast<double>(n_samples);
    // numpy's max: a NaN anywhere makes the grid NaN rather than being skipped.
    const double alpha_max = Xy.cwiseAbs().maxCoeff<Eigen::PropagateNaN>() / (n * options.l1_ratio);
    // Below numpy's float resolution the grid collapses onto that floor.
    constexpr double resolution = 1e-15;
    // This also keeps a zero alpha_max away from the logarithm. A NaN fails the comparison and
    // passes on into the grid.
    if (alpha_max <= resolution) return Eigen::VectorXd::Constant(options.n_alphas, resolution);
    // eps is the ratio of the smallest penalty to the largest, so alpha_max = 1.2 with eps = 0.001
    // ends at 0.0012.
    return log_grid_descending(alpha_max, alpha_max * options.eps, options.n_alphas);
}

}  // namespace korva_free::learn::detail
