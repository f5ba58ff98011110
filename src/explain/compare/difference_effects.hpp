#pragma once
// The effects of the feature differences on the prediction difference, one signed effect per
// predictor in the target's units: through the shared leaf's slopes (times the difference of the
// filled encoded values) when both profiles reach one leaf, otherwise as the difference of the two
// profiles' Shapley values, which exist only within the explainer's budget (2·p + 1 ≤ 500). The
// leading effects are selected to the requested share (at most nine, never one left out alone).
#include <Eigen/Core>
#include <optional>

#include "explain/compare/comparison_entry.hpp"
#include "explain/compare/prediction_difference.hpp"
#include "explain/share_selection.hpp"
#include "platform/shapley/explainer.hpp"

namespace korva_free::explain {

// Both profiles' contributions from one explainer: a tree's Shapley values over the whole encoded
// training table (the profiles reach it with their missing values), a depth-0 model's linear
// contributions of the filled profiles.
struct ProfileShapley {
    shapley::Explanation x1, x2;
};
ProfileShapley profile_shapley(const KORVASettings& settings, const KORVAState& state, const ComparisonInputs& inputs);

struct DifferenceEffects {
    bool same_leaf = false;
    std::optional<ProfileShapley> shap{};      // computed here for different leaves
    Eigen::VectorXd delta_feat_contributions;  // empty when the effects are not available
    ShareSelection selection{};                // of the effects, when available
    double prop_left_out = 0.0;                // share of the total effect left out (0 when negligible)

    bool available() const { return delta_feat_contributions.size() > 0; }
};

// The selection of `effects` and its left-out share.
DifferenceEffects select_effects(DifferenceEffects effects, double prop_explained);

// The section: the leaf notice in detailed mode, the effects, and the warning (report and detailed)
// when different leaves have too many predictors for Shapley values.
DifferenceEffects difference_effects(const KORVASettings& settings, const KORVAState& state,
                                     const ComparisonInputs& inputs, const PredictionDifference& difference);

}  // namespace korva_free::explain
