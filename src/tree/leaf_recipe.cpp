/*
 * Turns the rows of one node into a finished leaf. Missing predictors are filled first, then
 * target statistics, scaler and non-constant columns are derived, and these feed either a
 * mean-only model or a sparse linear one. Fit statistics are computed from the model's error sum
 * before everything is moved into the node. The scaler covers all predictors while the linear
 * model sees only the varying ones, so the list of non-constant positions ties the two together.
 * Fold trees skip pruning, the printed note and the stored scaled matrix.
 */
#include "tree/leaf_recipe.hpp"

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "model/imputation.hpp"
#include "model/scaling.hpp"
#include "model/settings.hpp"
#include "model/shared_routines.hpp"
#include "platform/stats/descriptive.hpp"
#include "tree/fit_statistics.hpp"
#include "tree/leaf_model.hpp"
#include "tree/mdl_pruning.hpp"
#include "tree/truncation.hpp"

namespace korva_free::tree {

namespace {

// The share of each sigma by which a constant leaf's bounds reach past its targets; it is also
// reported as that leaf's truncation constant.
constexpr double kConstantLeafTrunc = 0.1;
// An error sum at or below this counts as zero in the F-test, and node_R2 receives it as its
// threshold.
constexpr double kTinySS = 1e-12;

// The leaf model's results that the node keeps.
struct LeafModel {
    Eigen::VectorXd betas{};
    // Stays empty for a mean-only leaf, which has no slopes to unscale.
    std::optional<Eigen::VectorXd> betas_orig{};
    int p_true = 0;
    double SSE = 0;
    Eigen::VectorXd Y_hat{};
    double yLB = 0;
    double yUB = 0;
    double t_star = 0;
    bool keepEN = false;
    // The selection before pruning, so it can be longer than `p_true`.
    std::vector<int> sarvo_feats{};
};

// Every filled column is constant: the mean, within the widened target range (and the training range
// under global truncation).
LeafModel mean_only_model(const GrowthSettings& settings, const Eigen::VectorXd& Y, double ybar, const LeafSigmas& s) {
    // With Ymin 10, sigma_YL 2, Ymax 20 and sigma_YH 3 the range is 9.8 to 20.3. Under global
    // truncation with a root range of 10 to 20.1 it narrows to exactly that.
    const TruncationContext& c = settings.leaf.truncation;
    double yLB = s.Ymin - kConstantLeafTrunc * s.sigma_YL;
    double yUB = s.Ymax + kConstantLeafTrunc * s.sigma_YH;
    if (c.truncGlobal) {
        yLB = std::max(yLB, settings.Ymin_root);
        yUB = std::min(yUB, settings.Ymax_root);
    }
    // `y_LB` and `y_UB` can only narrow the range further. The fitted values stay at the mean and
    // are not clipped here.
    return {.betas = Eigen::VectorXd::Constant(1, ybar),
            .p_true = 0,
            .SSE = model::SSE(Y, ybar),
            .Y_hat = Eigen::VectorXd::Constant(Y.size(), ybar),
            .yLB = std::max(yLB, c.y_LB),
            .yUB = std::min(yUB, c.y_UB),
            .t_star = kConstantLeafTrunc,
            .keepEN = false};
}

// The sparse model on the scaled non-constant columns, pruned outside cross-validation unless the
// estimate stands as it is.
LeafModel linear_model(const GrowthSettings& settings, const std::vector<double>& trunc_list,
                       const Eigen::MatrixXd& model_matrix, const Eigen::VectorXd& Y, const LeafSigmas& sigmas,
                       const std::optional<Scaler>& scaler, const std::vector<int>& nc_ix, double SST, bool in_cv,
                       int depth) {
    LeafFit fit = fit_leaf_model(settings.leaf, trunc_list, model_matrix, Y, sigmas, scaler, nc_ix,
                                 leaf_tolerance(settings.EN_tol, depth));
    // These values come from the fit before pruning. Pruning below replaces only the coefficients,
    // `p_true`, the fitted values and the SSE. `cols_ix` is copied, not moved, because pruning
    // still reads it.
    LeafModel m{.p_true = static_cast<int>(fit.cols_ix.size()),
                .yLB = fit.leaf_yLB,
                .yUB = fit.leaf_yUB,
                .t_star = fit.t_star,
                .keepEN = fit.keepEN,
                .sarvo_feats = fit.cols_ix};
    // `keepEN` is false only for a Sarvo fit whose relaxation factor is below 0.1, so adaptive-net
    // leaves and leaves with fewer than 3 rows are never pruned.
    if (settings.MDL_leaves && !fit.keepEN && !in_cv) {
        MDLPruningResult pruned = MDL_coef_pruning(settings.leaf.truncation, fit.cols_ix, fit.leaf_betas,
                                                   fit.leaf_betas_orig, fit.Y_hat_star, fit.leaf_SSE, model_matrix, Y,
                                                   trunc_list, sigmas, scaler, nc_ix, SST);
        m.betas = std::move(pruned.leaf_betas);
        m.betas_orig = std::move(pruned.leaf_betas_orig);
        m.p_true = pruned.p_true;
        m.Y_hat = std::move(pruned.leaf_Y_hat);
        m.SSE = pruned.leaf_SSE;
        return m;
    }
    m.betas = std::move(fit.leaf_betas);
    m.betas_orig = std::move(fit.leaf_betas_orig);
    m.Y_hat = std::move(fit.Y_hat_star);
    m.SSE = fit.leaf_SSE;
    return m;
}

double leaf_Fpval(Eigen::Index n, int p_true, double SSR, double SSE) {
    const double dfd = static_cast<double>(n - p_true - 1);
    // The residual degrees of freedom must be positive: 10 rows and 3 slopes leave 6, but 4 rows
    // and 3 slopes leave 0 and give 1. A model without slopes or with a near-zero SSE also gets 1,
    // which avoids dividing by almost nothing.
    if (dfd > 0 && p_true > 0 && SSE > kTinySS) return f_test_pvalue(SSR, SSE, p_true, dfd);
    return 1.0;
}

std::vector<int> as_int_positions(const std::vector<Eigen::Index>& positions) {
    return std::vector<int>(positions.begin(), positions.end());
}

}  // namespace

double leaf_tolerance(const AutoOr<Number>& EN_tol, int depth) {
    return model::solver_tolerance(EN_tol, depth <= 0 ? 1e-05 : depth == 1 ? 0.0001 : 0.001);
}

std::unique_ptr<Node> build_leaf(const GrowthSettings& settings, const Eigen::MatrixXd& dataset,
                                 const std::vector<Eigen::Index>& row_indices, bool in_cv, int depth,
                                 int node_id, std::ostream& out) {
    const Eigen::Index n = dataset.rows(), p = dataset.cols() - 1;
    if (p < 0) throw ValueError("build_leaf: the node matrix has no target column");
    if (static_cast<Eigen::Index>(row_indices.size()) != n)
        throw ValueError("build_leaf: " + std::to_string(row_indices.size()) + " row positions for " +
                         std::to_string(n) + " rows");
    // The guard lasts until the function returns, so it covers the estimators and the refits
    // during pruning.
    SilenceWarnings quiet({WarningCategory::Convergence});

    Eigen::VectorXd Y = dataset.col(p);
    Eigen::MatrixXd X_node = dataset.leftCols(p);
    const Imputation& imp = settings.imputation;
    // A filled copy is made only when the settings announce missing values and this node has some.
    // Otherwise `filled` is just another name for `X_node`. The node later stores `X_node`, which
    // keeps its gaps.
    std::optional<Eigen::MatrixXd> filled_copy;
    if (imp.has_NAs && X_node.hasNaN())
        filled_copy = model::fill_NAs(X_node, imp.catvar, imp.non_categ_cols, imp.has_NAs, imp.stat_vals);
    const Eigen::MatrixXd& filled = filled_copy ? *filled_copy : X_node;

    const double ybar = stats::nanmean(Y);
    const std::vector<double> trunc_list = resolve_trunc_list(settings.trunc_list, settings.leaf.TS);
    const LeafSigmas sigmas = get_leaf_sigmas(Y);
    // A non-stationary time series is modelled unscaled (fit has already switched its option).
    const TruncationContext& context = settings.leaf.truncation;
    // All three conditions must hold. A non-stationary series with fewer rows than
    // `min_samples_trunc` is still scaled as configured.
    const bool unscaled_series = n >= context.min_samples_trunc && context.TS && context.notStationary;
    const std::optional<ScalerKind> scaling = unscaled_series ? std::nullopt : settings.scaling;

    // Whether a column varies is judged after filling, since the filled-in values can decide it.
    // The positions count among all predictors, which is how the scaler's columns are numbered
    // too.
    const std::vector<int> nc_ix = as_int_positions(model::non_constant_cols(filled));
    const std::optional<Scaler> scaler = model::scale_X(filled, scaling);
    std::optional<Eigen::MatrixXd> X_node_scaled;
    if (scaler) X_node_scaled = scaler->transform(filled);
    // The error sum of predicting the mean everywhere. A mean-only leaf has exactly this SSE, so
    // its SSR is 0.
    const double SST = model::SSE(Y, ybar);

    LeafModel m;
    if (nc_ix.empty()) {
        if (!in_cv) out << "ℹ️ Note: all columns are constant in this leaf. Only the mean target can be learned.\n";
        m = mean_only_model(settings, Y, ybar, sigmas);
    } else {
        const Eigen::MatrixXd& scaled = X_node_scaled ? *X_node_scaled : filled;
        std::optional<Eigen::MatrixXd> nc_columns;
        // Columns are copied only when at least one is constant; otherwise the model reads the
        // full matrix through a reference.
        if (static_cast<Eigen::Index>(nc_ix.size()) != p) nc_columns = scaled(Eigen::all, nc_ix);
        const Eigen::MatrixXd& model_matrix = nc_columns ? *nc_columns : scaled;
        m = linear_model(settings, trunc_list, model_matrix, Y, sigmas, scaler, nc_ix, SST, in_cv, depth);
    }

    // Uses the filled, unscaled predictors, all of them, so that the columns match the names in
    // `colnamesX` one to one.
    const TopCorFeat top = get_topcorfeat(filled, Y, settings.colnamesX);
    // Taken as a difference, so it goes negative when the clipped model fits worse than the mean.
    const double SSR = SST - m.SSE;

    auto node = std::make_unique<Node>();
    node->betas = std::move(m.betas);
    node->betas_orig = std::move(m.betas_orig);
    node->p_true = m.p_true;
    node->R2 = node_R2(SSR, SST, kTinySS);
    // Reading `m` is still fine here: the count and the error sum are plain numbers that earlier
    // moves leave alone.
    node->Fpval = leaf_Fpval(n, m.p_true, SSR, m.SSE);
    node->SSE = m.SSE;
    node->Y_hat = std::move(m.Y_hat);
    node->ybar = ybar;
    node->yLB = m.yLB;
    node->yUB = m.yUB;
    node->ymin = sigmas.Ymin;
    node->ymax = sigmas.Ymax;
    node->sigma_yL = sigmas.sigma_YL;
    node->sigma_yH = sigmas.sigma_YH;
    node->trunc_star = m.t_star;
    node->n = static_cast<int>(n);
    node->row_indices = row_indices;
    // None without a scaler, i.e. for scaling "none"; nor in a fold tree, which nothing explains.
    if (!in_cv) node->X_node_scaled = std::move(X_node_scaled);
    node->scaler = scaler;
    node->nc_ix = nc_ix;
    node->topfeat = top.topfeat;
    node->topcor = top.topcor;
    node->keepEN = m.keepEN;
    node->sarvo_feats = std::move(m.sarvo_feats);
    node->node_id = node_id;
    // Moved only now because the model, the error sums and the correlation search above all read
    // `Y`.
    node->y_leaf = std::move(Y);
    node->X_node = std::move(X_node);  // last: `filled` may refer to it
    return node;
}

}  // namespace korva_free::tree
