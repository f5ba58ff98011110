/*
 * Attributes the gap between two predictions to single predictors and picks the leading ones. The
 * route depends on where the profiles land: a shared leaf uses that leaf's coefficients, different
 * leaves use the difference of two Shapley explanations, and too many predictors leave the effects
 * empty. The first two routes end in select_effects; available() tells whether effects were
 * produced.
 */
#include "explain/compare/difference_effects.hpp"

#include <ostream>

#include "explain/closest_profile.hpp"
#include "explain/contributions.hpp"

namespace korva_free::explain {
namespace {

constexpr int kEffectCap = 9;

}  // namespace

ProfileShapley profile_shapley(const KORVASettings& settings, const KORVAState& state, const ComparisonInputs& inputs) {
    const ContributionExplainer explainer(settings, state, inputs.X_encoded, inputs.X_encoded_noNAs, inputs.colnamesX);
    ProfileShapley shap{explainer.explain(inputs.x1_encoded, inputs.x1_encoded_noNAs),
                        explainer.explain(inputs.x2_encoded, inputs.x2_encoded_noNAs)};
    // One notice serves both profiles, even when just one of them was sampled.
    if ((shap.x1.sampled || shap.x2.sampled) && !inputs.summary()) *inputs.out << sampled_shapley_notice << '\n';
    return shap;
}

DifferenceEffects select_effects(DifferenceEffects effects, double prop_explained) {
    // The contributions must be filled before this call, because the selection and its left-out
    // share are derived from them.
    effects.selection = select_to_share(effects.delta_feat_contributions, prop_explained, kEffectCap);
    effects.prop_left_out = effects.selection.prop_left_out();
    return effects;
}

DifferenceEffects difference_effects(const KORVASettings& settings, const KORVAState& state,
                                     const ComparisonInputs& inputs, const PredictionDifference& difference) {
    DifferenceEffects out;
    out.same_leaf = difference.leaf_x1 == difference.leaf_x2;
    if (inputs.detailed())
        *inputs.out << (out.same_leaf ? "ℹ️ The two profiles belong to the same leaf in the decision tree.\n"
                                    : "ℹ️ The two profiles belong to different leaves in the decision tree.\n");
    // Equal node ids mean one set of coefficients applies to both profiles, so node_x1 stands for
    // either.
    if (out.same_leaf) {
        out.delta_feat_contributions = profile_effects(effect_coefficients(settings, *difference.node_x1, inputs.p),
                                                       inputs.x1_encoded_noNAs, inputs.x2_encoded_noNAs);
    } else if (shapley::within_budget(inputs.p)) {
        out.shap = profile_shapley(settings, state, inputs);
        // A predictor worth 3.0 in the first profile and 1.0 in the second gets +2.0; equal
        // contributions cancel to 0, however large they are.
        out.delta_feat_contributions = out.shap->x1.values - out.shap->x2.values;
    } else {
        if (!inputs.summary())
            *inputs.out
                << "\n⚠️ Requested profiles fall in different leaves, and the number of features exceeds 250, "
                   "more than what SHAP explainer can handle.\n";
        // Leaving before select_effects keeps the vector empty and prop_left_out at 0, while
        // same_leaf is already valid.
        return out;
    }
    return select_effects(std::move(out), inputs.prop_explained);
}

}  // namespace korva_free::explain
