/*
 * Measures a feature's importance by replacing it with a prediction from the other features and
 * seeing how far the model's output moves. Ghosts are fitted on the filled data, while the model
 * is given the missing cells as missing, so one working matrix switches between the two states.
 * Each pass must restore it before the next begins.
 */
#include "importance/ghost_importance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "importance/categorical_ghost.hpp"
#include "importance/importance_scores.hpp"
#include "korva_free/turbosolve.hpp"
#include "model/imputation.hpp"
#include "model/shared_routines.hpp"
#include "platform/linalg/numpy_sign.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::importance {
namespace {

Eigen::MatrixXd without_column(const Eigen::MatrixXd& X, Eigen::Index v) {
    Eigen::MatrixXd out(X.rows(), X.cols() - 1);
    out.leftCols(v) = X.leftCols(v);
    out.rightCols(X.cols() - 1 - v) = X.rightCols(X.cols() - 1 - v);
    return out;
}

Eigen::VectorXd ghost_of(const Eigen::MatrixXd& others, const Eigen::VectorXd& x, bool categorical) {
    if (categorical) return get_categ_predic(others, x);
    // Without an intercept there is one coefficient per remaining column, as the product below
    // requires.
    const Eigen::VectorXd betas = turbosolve(others, x, {.fit_intercept = false, .SSE = false}).betas;
    return others * betas;
}

double total(const Eigen::VectorXd& v) { return linalg::pairwise_sum(v.data(), v.size()); }

}  // namespace

GhostImportance ghost_importance(const GhostInput& in) {
    const Eigen::Index n = in.X.rows(), p = in.X.cols();
    const Eigen::VectorXd y_hat = in.predict(in.X);
    // The model's own mean squared error, used below as the unit for the changes.
    const double MSPE = model::SSE(in.y, y_hat) / static_cast<double>(n);
    // The missing cells, restored to missing in every prediction input.
    std::vector<std::pair<Eigen::Index, Eigen::Index>> missing;
    for (Eigen::Index j = 0; j < p; ++j)
        for (Eigen::Index i = 0; i < n; ++i)
            if (std::isnan(in.X(i, j))) missing.emplace_back(i, j);

    Eigen::MatrixXd X_working = in.X_filled;
    GhostImportance out{.IMP = Eigen::VectorXd::Zero(p), .rel_importance = Eigen::VectorXd::Zero(p),
                        .feature_colors = Eigen::VectorXd::Zero(p)};
    for (Eigen::Index v = 0; v < p; ++v) {
        const Eigen::VectorXd x_v = X_working.col(v);
        const Eigen::VectorXd ghost = ghost_of(without_column(X_working, v), x_v, model::is_categorical(v, in.catvar));
        X_working.col(v) = ghost;
        // Comes after the ghost is written, so cells missing in column v are blanked too and the
        // model sees the same gaps as for y_hat.
        for (const auto& [i, j] : missing) X_working(i, j) = std::numeric_limits<double>::quiet_NaN();
        const Eigen::VectorXd diff_y = in.predict(X_working) - y_hat;
        const Eigen::VectorXd squares = diff_y.array().square();
        // Changes of 1, -1, 2 and 0 give 6 / 4 = 1.5; an MSPE of 0.5 turns that into 3. With a
        // zero MSPE the value stays undivided.
        out.IMP(v) = total(squares) / static_cast<double>(n);
        if (MSPE != 0.0) out.IMP(v) /= MSPE;
        if (in.show_direction) out.feature_colors(v) = signed_mean_change(
                n, [&](Eigen::Index i) { return linalg::numpy_sign(ghost(i) - x_v(i)); }, diff_y);
        // Puts back the column and the filled cells, since the next ghost is fitted on this matrix
        // and needs it free of NaN.
        X_working.col(v) = x_v;
        for (const auto& [i, j] : missing) X_working(i, j) = in.X_filled(i, j);
    }
    const double sum = total(out.IMP);
    // If no prediction moved, the shares stay at their initial zeros instead of becoming NaN.
    if (sum != 0.0) out.rel_importance = out.IMP / sum;
    return out;
}

}  // namespace korva_free::importance
