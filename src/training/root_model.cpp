/*
 * Fits one linear model to all training rows and stores it as a tree with a single node. Both fits
 * start from the same leaf-model routine on the scaled root predictors. The inline one then
 * recomputes the truncation constant, bounds, fitted values and SSE, while the other keeps the
 * leaf's results or replaces some of them by pruning. The fits only read the state; storing the
 * model is a separate step, which also needs the unscaled working matrix.
 */
#include "training/root_model.hpp"

#include <algorithm>
#include <ostream>

#include "model/settings.hpp"
#include "model/shared_routines.hpp"
#include "tree/growth_settings.hpp"
#include "tree/leaf_model.hpp"
#include "tree/mdl_pruning.hpp"
#include "tree/truncation.hpp"

namespace korva_free::training {
namespace {

// The four root figures are read without a test, so they must be on the state before either fit
// runs.
tree::LeafSigmas root_sigmas(const KORVAState& state) {
    return {.sigma_YL = *state.sigma_YL_root,
            .sigma_YH = *state.sigma_YH_root,
            .Ymin = *state.Ymin_root,
            .Ymax = *state.Ymax_root};
}

tree::RootModel root_model_of(const tree::LeafFit& leaf) {
    return {.betas_LM = leaf.leaf_betas,
            .betas_LM_orig = leaf.leaf_betas_orig,
            .SSE_LM = leaf.leaf_SSE,
            .Y_hat_LM = leaf.Y_hat_star,
            .YLB_root = leaf.leaf_yLB,
            .YUB_root = leaf.leaf_yUB,
            .trunc = leaf.t_star,
            .keepEN = leaf.keepEN,
            .sarvo_feats = leaf.cols_ix};
}

}  // namespace

double root_tolerance(const AutoOr<Number>& EN_tol) { return model::solver_tolerance(EN_tol, 1e-05); }

tree::RootModel fit_inline_root_model(const KORVASettings& settings, const KORVAState& state,
                                      const TrainingData& data, const RootData& root, const TrainingPlan& plan,
                                      std::ostream& out) {
    // The settings are a local copy, so lowering the fold count below affects this fit only. With
    // 10 folds and 6 rows, Sarvo gets 6.
    tree::LeafModelSettings leaf_settings = tree::leaf_model_settings(settings, state);
    // Sarvo's folds are limited to the rows here (the estimator lowers them further for tiny samples).
    if (leaf_settings.model_in_leaves == model::LeafEstimator::sarvo)
        leaf_settings.n_foldsEN = std::min(leaf_settings.n_foldsEN, data.n);
    const tree::LeafSigmas sigmas = root_sigmas(state);
    const Eigen::MatrixXd& X_scaled = *state.X_root_scaled;
    const tree::LeafFit leaf = tree::fit_leaf_model(leaf_settings, plan.trunc_list, X_scaled, data.Y, sigmas,
                                                    root.scaler, std::nullopt, root_tolerance(settings.EN_tol));
    tree::RootModel model = root_model_of(leaf);

    const Eigen::Index p = X_scaled.cols();
    // The first coefficient is the intercept and the last p are the slopes on the scaled columns:
    // coefficients (1, 2, 3) and a row (4, 5) give 1 + 8 + 15 = 24. These values are not clipped
    // yet.
    const Eigen::VectorXd Y_hat = (X_scaled * model.betas_LM.tail(p)).array() + model.betas_LM[0];
    const tree::TruncationContext& context = leaf_settings.truncation;
    // This replaces the constant taken over from the leaf fit with one computed from the unclipped
    // predictions, and the bounds below depend on it.
    model.trunc = tree::truncation_constant(context, plan.trunc_list, leaf.cols_ix.size(), sigmas, data.Y, Y_hat);
    if (settings.verboseCV > 0)
        out << "Fitting a depth-0 tree with truncation constant of "
            << truncation_number(model.trunc, plan.trunc_candidates).repr()
            << (settings.truncGlobal ? " and truncation at root range." : "") << "\n";

    // Bounds that leave no room fall back to the target's range, without the caller's caps.
    model.YLB_root = sigmas.Ymin - model.trunc * sigmas.sigma_YL;
    // With a target range of 0 to 10, both sigmas 2 and a constant of 1.5, the bounds are -3 and
    // 13.
    model.YUB_root = sigmas.Ymax + model.trunc * sigmas.sigma_YH;
    // Equal bounds count as crossed too. A target that is 5 in every row, with a constant of 0,
    // gives 5 and 5 and takes this branch, which leaves the bounds at 5.
    if (model.YLB_root >= model.YUB_root) {
        model.trunc = 0;
        model.YLB_root = sigmas.Ymin;
        model.YUB_root = sigmas.Ymax;
    }
    // The effective bounds serve only to clip the fitted values; the model keeps the bounds
    // computed above.
    const tree::EffectiveBounds bounds = tree::effective_bounds(context, model.YLB_root, model.YUB_root);
    model.Y_hat_LM = Y_hat;
    tree::clip_in_place(model.Y_hat_LM, bounds);
    // The SSE is taken after clipping, so it belongs to the fitted values that are stored.
    model.SSE_LM = model::SSE(data.Y, model.Y_hat_LM);
    return model;
}

tree::RootModel fit_root_model(const KORVASettings& settings, const KORVAState& state, const TrainingData& data,
                               const RootData& root, const TrainingPlan& plan) {
    const tree::LeafModelSettings leaf_settings = tree::leaf_model_settings(settings, state);
    const tree::LeafSigmas sigmas = root_sigmas(state);
    const Eigen::MatrixXd& X_scaled = *state.X_root_scaled;
    const tree::LeafFit leaf = tree::fit_leaf_model(leaf_settings, plan.trunc_list, X_scaled, data.Y, sigmas,
                                                    root.scaler, std::nullopt, root_tolerance(settings.EN_tol));
    tree::RootModel model = root_model_of(leaf);
    // Pruning is skipped for a leaf flagged `keepEN`, whose coefficients then stay as the leaf fit
    // returned them.
    if (settings.MDL_leaves && !leaf.keepEN) {
        // The truncation constant, the bounds and the selected columns stay those of the leaf model.
        const MDLPruningResult pruned =
            tree::MDL_coef_pruning(leaf_settings.truncation, leaf.cols_ix, leaf.leaf_betas, leaf.leaf_betas_orig,
                                   leaf.Y_hat_star, leaf.leaf_SSE, X_scaled, data.Y, plan.trunc_list, sigmas,
                                   root.scaler);
        // These four are replaced together: both sets of coefficients, the fitted values and the
        // SSE must describe the same pruned model.
        model.betas_LM = pruned.leaf_betas;
        model.betas_LM_orig = pruned.leaf_betas_orig;
        model.Y_hat_LM = pruned.leaf_Y_hat;
        model.SSE_LM = pruned.leaf_SSE;
    }
    return model;
}

// Needs the state as root preparation left it, with the scaled predictors, column names and fill
// values in place. The model is copied field by field to the state first, because it is moved into
// the node at the end and must not be read after that.
void store_depth0_model(KORVAState& state, tree::RootModel model, const TrainingData& data, const RootData& root,
                        const TrainingPlan& plan) {
    state.keepEN_root = model.keepEN;
    state.betas_LM = model.betas_LM;
    state.betas_LM_orig = model.betas_LM_orig;
    state.SSE_LM = model.SSE_LM;
    state.Y_hat_LM = model.Y_hat_LM;
    state.trunc = truncation_number(model.trunc, plan.trunc_candidates);
    state.YLB_root = model.YLB_root;
    state.YUB_root = model.YUB_root;
    // Same layout as the working matrix, predictors first and target last, but with missing
    // predictor values filled. The node is built from both versions.
    Eigen::MatrixXd dataset_noNAs(root.dataset.rows(), root.dataset.cols());
    dataset_noNAs << root_predictors_filled(state, root), data.Y;
    state.root = tree::root_node(std::move(model), data.Y, root.dataset, dataset_noNAs, *state.X_root_scaled,
                                 root.scaler, state.root_nc_ix, *state.colnamesX, state.y_LB, state.y_UB);
}

}  // namespace korva_free::training
