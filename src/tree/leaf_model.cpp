/*
 * Fits the sparse linear model of one leaf and finds the predictor that correlates best with the
 * target. Both fit functions share one path: an estimator gives an intercept and slopes, the
 * unclipped fitted values lead to a truncation constant, the constant leads to bounds, and the
 * fitted values are then clipped. The full fit adds the error sum, the unscaled coefficients and
 * the index lists, while the cross-validation fit returns only coefficients and bounds. The
 * correlation search is independent of the fit and shares no state with it.
 */
#include "tree/leaf_model.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "korva_free/adaptive_net_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/sarvo.hpp"
#include "model/scaling.hpp"
#include "model/shared_routines.hpp"
#include "platform/stats/correlation.hpp"
#include "platform/stats/descriptive.hpp"

namespace korva_free::tree {

namespace {

// The smallest relaxation factor at which Sarvo's estimate stands without pruning.
constexpr double kKeepENTheta = 0.1;

// The slopes are in the units of the matrix passed in, one per column, zeros included. `keepEN`
// travels unchanged into LeafFit, where true makes the leaf builder skip pruning.
struct Estimate {
    double intercept = 0;
    Eigen::VectorXd slopes{};
    bool keepEN = true;
};

Estimate sarvo_estimate(const LeafModelSettings& settings, const Eigen::MatrixXd& X, const Eigen::VectorXd& Y,
                        double EN_tol) {
    // Below 10 rows the `se_mult` option is forced to 0, so `seEN` has no effect at 9 rows and
    // applies from 10 on.
    Sarvo model({.l1_ratio = settings.l1_ratio,
                 .relax = settings.relax,
                 .n_alphas = settings.n_alphas,
                 .cv_n_folds = settings.n_foldsEN,
                 .se_mult = X.rows() >= 10 ? settings.seEN : Number(0),
                 .tol = EN_tol,
                 .TS = settings.TS});
    model.fit(X, Y);
    // Without relaxation there is no factor: the elastic-net estimate stands.
    const bool keepEN = !model.theta_star_ || *model.theta_star_ >= kKeepENTheta;
    // Both optionals are dereferenced directly, so this relies on `fit` having set them. The
    // slopes are moved out because the model is local and ends here.
    return {*model.intercept_, std::move(*model.coef_), keepEN};
}

Estimate adaptive_net_estimate(const LeafModelSettings& settings, const Eigen::MatrixXd& X, const Eigen::VectorXd& Y,
                               double EN_tol) {
    AdaptiveNetCV model({.l1_ratio = settings.l1_ratio,
                         .gamma = settings.gamma,
                         .alphas = settings.n_alphas,
                         .cv_n_folds = settings.n_foldsEN,
                         .tol = EN_tol,
                         .TS = settings.TS});
    model.fit(X, Y);
    return {*model.intercept_, std::move(*model.coef_), true};
}

Estimate estimate(const LeafModelSettings& settings, const Eigen::MatrixXd& X, const Eigen::VectorXd& Y,
                  double EN_tol) {
    // With one or two rows no estimator runs, whatever `model_in_leaves` says. For Y = {2, 4} the
    // intercept is 3 and the slopes are zero, so both fitted values are 3 before clipping.
    if (X.rows() < 3) return {stats::nanmean(Y), Eigen::VectorXd::Zero(X.cols()), true};
    switch (settings.model_in_leaves) {
        case model::LeafEstimator::sarvo: return sarvo_estimate(settings, X, Y, EN_tol);
        case model::LeafEstimator::adaptive_net: return adaptive_net_estimate(settings, X, Y, EN_tol);
    }
    // Reached only when the setting holds a value outside the two cases above; it then gets the
    // adaptive net.
    return adaptive_net_estimate(settings, X, Y, EN_tol);
}

// The estimate, its selection, truncation constant and bounds, and its fitted values clipped to them.
struct TruncatedEstimate {
    Estimate estimate{};
    std::vector<int> cols_ix{};
    LeafBounds bounds{};
    Eigen::VectorXd Y_hat_star{};
};

TruncatedEstimate truncated_estimate(const LeafModelSettings& settings, const std::vector<double>& trunc_list,
                                     const Eigen::MatrixXd& X_scaled, const Eigen::VectorXd& Y,
                                     const LeafSigmas& sigmas, double EN_tol) {
    // Checked before any fitting, so both public fit functions get the same guard.
    if (Y.size() != X_scaled.rows())
        throw ValueError("fit_leaf_model: " + std::to_string(Y.size()) + " targets for " +
                         std::to_string(X_scaled.rows()) + " rows");
    const TruncationContext& context = settings.truncation;
    TruncatedEstimate out{.estimate = estimate(settings, X_scaled, Y, EN_tol)};
    // This refers into `out`, so it stays valid while the other members of `out` are filled in.
    const Estimate& e = out.estimate;
    out.Y_hat_star = X_scaled * e.slopes;
    out.Y_hat_star.array() += e.intercept;
    out.cols_ix = selected_slopes(e.slopes);
    // The constant is computed from the unclipped fitted values, so this step must stay ahead of
    // the clipping. The number of selected slopes is an input too, which is why the selection
    // comes first.
    const double t = truncation_constant(context, trunc_list, out.cols_ix.size(), sigmas, Y, out.Y_hat_star);
    out.bounds = leaf_bounds(t, trunc_list, sigmas, context.y_LB, context.y_UB);
    // Only the clipping uses the effective bounds. `out.bounds` keeps what leaf_bounds returned,
    // and that is what callers receive.
    clip_in_place(out.Y_hat_star, effective_bounds(context, out.bounds.yLB, out.bounds.yUB));
    return out;
}

// Puts the intercept at position 0 and the slope of column j at j + 1, the layout that pruning
// relies on. Intercept 5 with slopes {0, 2} gives {5, 0, 2}.
Eigen::VectorXd intercept_and_slopes(double intercept, const Eigen::VectorXd& slopes) {
    Eigen::VectorXd betas(slopes.size() + 1);
    betas[0] = intercept;
    betas.tail(slopes.size()) = slopes;
    return betas;
}

}  // namespace

LeafFit fit_leaf_model(const LeafModelSettings& settings, const std::vector<double>& trunc_list,
                       const Eigen::MatrixXd& X_scaled, const Eigen::VectorXd& Y, const LeafSigmas& sigmas,
                       const std::optional<Scaler>& scaler,
                       const std::optional<std::vector<int>>& leaf_non_constant_ix, double EN_tol) {
    TruncatedEstimate fit = truncated_estimate(settings, trunc_list, X_scaled, Y, sigmas, EN_tol);
    const Estimate& e = fit.estimate;
    // Braced initializers run in order, so the SSE reads `fit.Y_hat_star` before the next member
    // moves it away.
    LeafFit out{.leaf_betas = intercept_and_slopes(e.intercept, e.slopes),
                .leaf_betas_orig = model::unscale_betas(e.intercept, e.slopes, X_scaled.cols(), scaler,
                                                        leaf_non_constant_ix),
                .leaf_SSE = model::SSE(Y, fit.Y_hat_star),
                .Y_hat_star = std::move(fit.Y_hat_star),
                .non_zero_betas_ix = {0},
                .cols_ix = std::move(fit.cols_ix),
                .leaf_yLB = fit.bounds.yLB,
                .leaf_yUB = fit.bounds.yUB,
                .t_star = fit.bounds.t_star,
                .keepEN = e.keepEN};
    // Reads the list from `out` because the one in `fit` has been moved. Positions {0, 3} extend
    // {0} to {0, 1, 4}.
    for (int j : out.cols_ix) out.non_zero_betas_ix.push_back(j + 1);
    return out;
}

LeafFitCV fit_leaf_model_cv(const LeafModelSettings& settings, const std::vector<double>& trunc_list,
                            const Eigen::MatrixXd& X_scaled, const Eigen::VectorXd& Y, const LeafSigmas& sigmas,
                            double EN_tol) {
    const TruncatedEstimate fit = truncated_estimate(settings, trunc_list, X_scaled, Y, sigmas, EN_tol);
    return {.leaf_betas = intercept_and_slopes(fit.estimate.intercept, fit.estimate.slopes),
            .leaf_yLB = fit.bounds.yLB,
            .leaf_yUB = fit.bounds.yUB};
}

TopCorFeat get_topcorfeat(const Eigen::Ref<const Eigen::MatrixXd>& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                          const std::vector<std::string>& colnamesX) {
    if (X.cols() == 0) throw ValueError("get_topcorfeat: the node matrix has no predictor column");
    if (static_cast<Eigen::Index>(colnamesX.size()) != X.cols())
        throw ValueError("get_topcorfeat: " + std::to_string(X.cols()) + " predictor columns but " +
                         std::to_string(colnamesX.size()) + " names");
    Eigen::Index best = 0;
    // Starting at -1 lets the first column win even with correlation 0. The strict comparison
    // keeps the earlier column on ties: correlations 0.4, -0.7 and 0.7 give the second column with
    // -0.7.
    double best_r = 0.0, best_abs = -1.0;
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        double r = stats::correlation(X.col(j), y, stats::CorrelationMethod::pearson);
        r = std::isnan(r) ? 0.0 : std::clamp(r, -1.0, 1.0);  // undefined for a constant column
        if (std::abs(r) > best_abs) {
            best_abs = std::abs(r);
            best_r = r;
            best = j;
        }
    }
    return {colnamesX[static_cast<std::size_t>(best)], best_r};
}

TopCorFeat get_topcorfeat(const Eigen::MatrixXd& dataset_noNAs, const std::vector<std::string>& colnamesX) {
    if (dataset_noNAs.cols() == 0) throw ValueError("get_topcorfeat: the node matrix has no column");
    // A matrix holding only the target gives p = 0, which the other overload rejects.
    const Eigen::Index p = dataset_noNAs.cols() - 1;
    return get_topcorfeat(dataset_noNAs.leftCols(p), dataset_noNAs.col(p), colnamesX);
}

}  // namespace korva_free::tree
