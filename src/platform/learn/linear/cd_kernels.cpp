/*
 * Minimises the elastic-net objective one coefficient at a time, either against the data matrix or
 * against its precomputed Gram matrix. Both kernels start from the coefficients in `w`, sweep the
 * columns in order, and keep a running product (the residual, or H) in step with every change. A
 * sweep with small updates triggers the costlier duality-gap test, and only that gap can end the
 * run early. If the epochs run out first, a convergence warning is issued and the last
 * coefficients stay in `w`.
 */
#include "platform/learn/linear/cd_kernels.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "korva_free/warnings.hpp"
#include "platform/learn/linear/vector_kernels.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::learn::detail {
namespace {

double sign_of(double value) {
    if (value == 0.0) return 0.0;
    return value > 0.0 ? 1.0 : -1.0;
}

// Soft-thresholded coordinate update shared by both kernels.
double coordinate_update(double tmp, double alpha, double denominator) {
    // With alpha = 2 and denominator 4, tmp = 5 gives (5 - 2) / 4 = 0.75, while tmp = 1.5 lies
    // within the threshold and gives zero. The denominator must not be zero, which is why both
    // kernels skip columns of zero norm.
    return sign_of(tmp) * std::fmax(std::fabs(tmp) - alpha, 0.0) / denominator;
}

// Reads the first entry unconditionally, so the vector must not be empty.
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
    // With R_norm2 = 8, dual norm 4 and alpha = 2, scale is 0.5, A_norm2 is 2 and the result is 5.
    // In the other branch scale is 1, both norms agree and the half sum is R_norm2 itself.
    if (dual_norm_XtA > alpha) {
        scale = alpha / dual_norm_XtA;
        const double A_norm2 = R_norm2 * (scale * scale);
        return 0.5 * (R_norm2 + A_norm2);
    }
    scale = 1.0;
    return R_norm2;
}

}  // namespace

// `residual` and `XtA` must both belong to the current `w`, since neither is recomputed here and
// stale values would give a meaningless gap.
double duality_gap(const Eigen::VectorXd& w, const Eigen::VectorXd& residual, const Eigen::VectorXd& y,
                   const Eigen::VectorXd& XtA, double alpha, double beta) {
    const double dual_norm_XtA = abs_max(XtA);
    const double R_norm2 = residual.squaredNorm();
    const double w_norm2 = w.squaredNorm();
    const double l1_norm = w.lpNorm<1>();
    double scale = 1.0;
    const double gap = residual_gap(R_norm2, dual_norm_XtA, alpha, scale);
    return gap + (alpha * l1_norm - scale * residual.dot(y) + 0.5 * beta * (1.0 + scale * scale) * w_norm2);
}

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
    // Only the residual variant adds this hint, and it tests the l1 weight on the n-times scale.
    if (alpha < std::numeric_limits<double>::epsilon()) {
        message +=
            " Linear regression models with null weight for the l1 regularization term are more "
            "efficiently fitted using ridge regression instead.";
    }
    warn(WarningCategory::Convergence, message, "enet_path");
}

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
    // Rebuilt from `y` and the starting `w`, so whatever the work vector held before does not
    // matter.
    residual = y;
    residual.noalias() -= X * w;
    // The relative step test needs the unscaled tolerance, the gap test the one scaled by y'y.
    // With tol = 1e-4 and y'y = 50 the gap must fall below 0.005.
    const double d_w_tol = tol;
    tol *= y.squaredNorm();

    // Starts above the tolerance, so a run with max_iter = 0 reports no convergence.
    double gap = tol + 1.0;
    int n_iter = 0;
    for (; n_iter < max_iter; ++n_iter) {
        double w_max = 0.0;
        double d_w_max = 0.0;
        for (Eigen::Index j = 0; j < p; ++j) {
            // A zero column cannot affect the fit, and with beta = 0 its update would divide by
            // zero. Its coefficient keeps the starting value.
            if (norm_cols[j] == 0.0) continue;
            const double w_j = w[j];
            const double* column = X.col(j).data();
            // x_j'(R + w_j x_j) without forming R + w_j x_j, and one residual pass per change.
            const double tmp = dot(column, residual.data(), n) + w_j * norm_cols[j];
            w[j] = coordinate_update(tmp, alpha, norm_cols[j] + beta);
            // Keeps residual = y - Xw: when w[j] drops from 2 to 1.5, half of column j is added
            // back. Later columns in the same epoch rely on this.
            if (w[j] != w_j) add_scaled(w_j - w[j], column, residual.data(), n);
            d_w_max = std::fmax(d_w_max, std::fabs(w[j] - w_j));
            w_max = std::fmax(w_max, std::fabs(w[j]));
        }
        // Testing w_max first avoids 0 / 0. The last epoch always computes the gap, so the warning
        // and the outcome describe the final `w`.
        if (w_max == 0.0 || d_w_max / w_max < d_w_tol || n_iter == max_iter - 1) {
            // The largest update was small: the duality gap decides.
            XtA.noalias() = X.transpose() * residual;
            XtA -= beta * w;
            gap = duality_gap(w, residual, y, XtA, alpha, beta);
            if (gap < tol) return {gap, tol, n_iter + 1};
        }
    }
    warn_not_converged(gap, tol, alpha, false);
    return {gap, tol, max_iter};
}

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
    // H must equal Qw for the incoming `w` before the first epoch, as the sweeps only adjust it.
    H.noalias() = Q * w;
    const double d_w_tol = tol;
    tol *= y_norm2;

    double gap = tol + 1.0;
    int n_iter = 0;
    for (; n_iter < max_iter; ++n_iter) {
        double w_max = 0.0;
        double d_w_max = 0.0;
        double* const h = H.data();
        for (Eigen::Index j = 0; j < p; ++j) {
            if (Q(j, j) == 0.0) continue;
            const double w_j = w[j];
            // Q is symmetric, so its column j is the row the update needs.
            const double* const q_row = Q.col(j).data();
            // Takes coefficient j out of H before the update and puts its new value back
            // afterwards. A coefficient that is zero and stays zero costs no pass over H.
            if (w_j != 0.0)
                for (Eigen::Index i = 0; i < p; ++i) h[i] -= w_j * q_row[i];
            // Equals x_j'(R + w_j x_j), the same quantity the residual kernel computes, because H
            // no longer holds the share of column j.
            const double tmp = q[j] - h[j];
            const double w_new = coordinate_update(tmp, alpha, Q(j, j) + beta);
            w[j] = w_new;
            if (w_new != 0.0)
                for (Eigen::Index i = 0; i < p; ++i) h[i] += w_new * q_row[i];
            const double d_w_j = std::fabs(w[j] - w_j);
            if (d_w_j > d_w_max) d_w_max = d_w_j;
            if (std::fabs(w[j]) > w_max) w_max = std::fabs(w[j]);
        }
        if (w_max == 0.0 || d_w_max / w_max < d_w_tol || n_iter == max_iter - 1) {
            const double q_dot_w = w.dot(q);
            // q - H is X'R, so the gap needs neither the data matrix nor a residual.
            XtA = q - H - beta * w;
            const double dual_norm_XtA = abs_max(XtA);
            // Expands ||y - Xw||^2 as y'y + w'Qw - 2 q'w. For one column with y'y = 10, Q = 4, q =
            // 6 and w = 1 it is 10 + 4 - 12 = 2.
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

}  // namespace korva_free::learn::detail
