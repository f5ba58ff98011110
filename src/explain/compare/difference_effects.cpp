#include "explain/compare/difference_effects.hpp"

#include <ostream>

#include "explain/closest_profile.hpp"
#include "explain/contributions.hpp"

namespace korva_free::explain {
namespace {

constexpr int kEffectCap = 9;

}  // namespace

ProfileShapley profile_shapley(const KORVASettings& settings, const KORVAState& state, const ComparisonInputs& c) {
    const ContributionExplainer explainer(settings, state, c.X_encoded, c.X_encoded_noNAs, c.colnamesX);
    ProfileShapley shap{explainer.explain(c.x1_encoded, c.x1_encoded_noNAs),
                        explainer.explain(c.x2_encoded, c.x2_encoded_noNAs)};
    if ((shap.x1.sampled || shap.x2.sampled) && !c.summary()) *c.out << sampled_shapley_notice << '\n';
    return shap;
}

DifferenceEffects select_effects(DifferenceEffects effects, double prop_explained) {
    effects.selection = select_to_share(effects.delta_feat_contributions, prop_explained, kEffectCap);
    effects.prop_left_out = effects.selection.prop_left_out();
    return effects;
}

DifferenceEffects difference_effects(const KORVASettings& settings, const KORVAState& state, const ComparisonInputs& c,
                                     const PredictionDifference& d) {
    DifferenceEffects out;
    out.same_leaf = d.leaf_x1 == d.leaf_x2;
    if (c.detailed())
        *c.out << (out.same_leaf ? "ℹ️ The two profiles belong to the same leaf in the decision tree.\n"
                                    : "ℹ️ The two profiles belong to different leaves in the decision tree.\n");
    if (out.same_leaf) {
        out.delta_feat_contributions =
            profile_effects(effect_coefficients(settings, *d.node_x1, c.p), c.x1_encoded_noNAs, c.x2_encoded_noNAs);
    } else if (shapley::within_budget(c.p)) {
        out.shap = profile_shapley(settings, state, c);
        out.delta_feat_contributions = out.shap->x1.values - out.shap->x2.values;
    } else {
        if (!c.summary())
            *c.out
                << "\n⚠️ Requested profiles fall in different leaves, and the number of features exceeds 250, "
                   "more than what SHAP explainer can handle.\n";
        return out;
    }
    return select_effects(std::move(out), c.prop_explained);
}

}  // namespace korva_free::explain
