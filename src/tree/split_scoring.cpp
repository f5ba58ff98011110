/*
 * Scores a split by comparing the squared residuals of one fit on the whole node with those of
 * separate fits on its two sides. SSE_reduction_wrapper drives it: it fills each block's
 * predictors, chooses the columns from the node, runs process_node on the three blocks and passes
 * the fitted values to SSE_reduction. All three blocks share one column list and one pair of
 * clipping bounds.
 */
#include "tree/split_scoring.hpp"

#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "model/imputation.hpp"
#include "model/shared_routines.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::tree {

namespace {

// The coefficient vector has length one here, so code reading slopes must not assume one per
// column. This path does not apply the clipping bounds.
BlockFit mean_fit(const Eigen::VectorXd& y_block) {
    const double mean = linalg::numpy_mean(y_block);
    return {Eigen::VectorXd::Constant(y_block.size(), mean), Eigen::VectorXd::Constant(1, mean)};
}

// Columns are copied in the order of `ix`, so slope c of a later fit belongs to predictor ix[c].
Eigen::MatrixXd columns(const Eigen::MatrixXd& X, const std::vector<Eigen::Index>& ix) {
    Eigen::MatrixXd out(X.rows(), static_cast<Eigen::Index>(ix.size()));
    for (std::size_t c = 0; c < ix.size(); ++c) out.col(static_cast<Eigen::Index>(c)) = X.col(ix[c]);
    return out;
}

}  // namespace

ScoringSettings scoring_settings(const GrowthSettings& settings) {
    return {.imputation = settings.imputation,
            .verboseCV = settings.verboseCV,
            .YLB_root0 = settings.leaf.truncation.YLB_root0,
            .YUB_root0 = settings.leaf.truncation.YUB_root0};
}

Eigen::MatrixXd filled_predictors(const ScoringSettings& settings, const Eigen::MatrixXd& dataset) {
    const Imputation& imp = settings.imputation;
    // Filling works on a copy, so `dataset` keeps its NaN cells and can still be split by
    // missingness.
    Eigen::MatrixXd X = dataset.leftCols(dataset.cols() - 1);
    model::fill_NAs_in_place(X, imp.catvar, imp.non_categ_cols, imp.has_NAs, imp.stat_vals);
    return X;
}

BlockFit process_node(const ScoringSettings& settings, const std::vector<Eigen::Index>& nc_ix,
                      const Eigen::MatrixXd& X_block, const Eigen::VectorXd& y_block, std::ostream& notices) {
    if (y_block.size() <= 1 || nc_ix.empty()) return mean_fit(y_block);
    const Eigen::MatrixXd X_nc = columns(X_block, nc_ix);
    BlockFit fit;
    fit.betas = estimators::turbosolve(X_nc, y_block,
                                       {.fit_intercept = true, .ridge = Ridge::automatic(), .ridge_scale = 1e-12,
                                        .SSE = false, .verbose = settings.verboseCV},
                                       notices)
                    .betas;
    // The intercept sits in betas(0) and X_nc has no column of ones, so the slopes are applied
    // first and the intercept added after.
    fit.fitted = X_nc * fit.betas.tail(X_nc.cols());
    fit.fitted.array() += fit.betas(0);
    // Clipping changes the fitted values and hence the residuals, but not `betas`, which may
    // therefore predict outside the bounds.
    fit.fitted = fit.fitted.cwiseMax(settings.YLB_root0).cwiseMin(settings.YUB_root0);
    return fit;
}

double fast_sst(const Eigen::Ref<const Eigen::VectorXd>& y) {
    if (y.size() <= 1) return 1e-09;
    const double mean = linalg::pairwise_sum(y.data(), y.size()) / static_cast<double>(y.size());
    const double s = (y.array() - mean).matrix().squaredNorm();
    // The result is used as a divisor, so a constant target must not give zero. A NaN sum also
    // fails the comparison and becomes the floor. With the floor, a residual sum of 1e-06 gives an
    // R² of about -999.
    return s > 0.0 ? s : 1e-09;
}

// With sums of 10 for the parent, 2 on the left and 3 on the right, the reduction is 5; a left
// total of 8 gives R2_left = 0.75. Nothing is clamped, so negative values pass through.
Reduction SSE_reduction(const Eigen::VectorXd& y_parent, const Eigen::VectorXd& yhat_parent,
                        const Eigen::VectorXd& y_l_child, const Eigen::VectorXd& yhat_l_child,
                        const Eigen::VectorXd& y_r_child, const Eigen::VectorXd& yhat_r_child) {
    const double SSE_parent = model::SSE(y_parent, yhat_parent);
    const double SSE_l = model::SSE(y_l_child, yhat_l_child);
    const double SSE_r = model::SSE(y_r_child, yhat_r_child);
    return {.SSE_red = SSE_parent - (SSE_l + SSE_r),
            .R2_left = 1.0 - SSE_l / fast_sst(y_l_child),
            .R2_right = 1.0 - SSE_r / fast_sst(y_r_child)};
}

SplitScore SSE_reduction_wrapper(const ScoringSettings& settings, const Eigen::MatrixXd& dataset,
                                 const Eigen::MatrixXd& dataset_left, const Eigen::MatrixXd& dataset_right,
                                 std::ostream& notices) {
    const Eigen::Index target = dataset.cols() - 1;
    const Eigen::VectorXd y = dataset.col(target), y_left = dataset_left.col(target),
                          y_right = dataset_right.col(target);
    const Eigen::MatrixXd X = filled_predictors(settings, dataset);
    const Eigen::MatrixXd X_left = filled_predictors(settings, dataset_left);
    const Eigen::MatrixXd X_right = filled_predictors(settings, dataset_right);
    // Chosen on the whole node, so a column that is constant within one side still enters that
    // side's fit.
    const std::vector<Eigen::Index> nc_ix = model::non_constant_cols(X);
    // The fits run node, left, right, which fixes the order of their notices. `node` is not const
    // because its coefficients are moved into the result.
    BlockFit node = process_node(settings, nc_ix, X, y, notices);
    const BlockFit left = process_node(settings, nc_ix, X_left, y_left, notices);
    const BlockFit right = process_node(settings, nc_ix, X_right, y_right, notices);
    const Reduction r = SSE_reduction(y, node.fitted, y_left, left.fitted, y_right, right.fitted);
    return {std::move(node.betas), r.SSE_red, r.R2_left, r.R2_right};
}

}  // namespace korva_free::tree
