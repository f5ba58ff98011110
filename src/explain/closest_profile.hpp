#pragma once
// The closest-profile search of the explanation: among the training rows of the profile's leaf, the
// nearest one (scaled encoded space, missing terms skipped) whose stored fitted value lies on the
// side of the aim by at least `min_diff` and that is not the profile itself; the truncation notices
// of both predictions, and one effect per predictor of the difference between the two profiles
// through the leaf's linear model.
#include <Eigen/Core>
#include <cstdint>
#include <optional>
#include <vector>

#include "explain/explanation_entry.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

// What the search leaves for the table, the path and the extremes sections.
struct ClosestProfile {
    const Node* curr_node = nullptr;         // the profile's leaf
    int ref_leaf = 0;                        // its node id
    std::vector<std::int64_t> Node_ID;       // leaf id of every training row
    Eigen::MatrixXd X_encoded_scaled;        // training rows encoded, filled and scaled by the root scaler
    Eigen::VectorXd x_encoded_scaled;        // the profile encoded and scaled, missing values kept
    bool pred_truncated = false;
    std::optional<double> pred_UNtruncated{};  // set when pred_truncated
    bool found = false;

    // --- set when found ---
    ValueList x_array_closest;               // the closest training row as stored
    double pred_closest = 0.0;               // its stored fitted value
    double pred_delta_closest = 0.0;         // pred − pred_closest
    bool pred_closest_truncated = false;
    std::optional<double> pred_closest_UNtruncated{};
    std::optional<double> pred_delta_closest_UNtruncated_float{};  // when either prediction is truncated
    std::optional<Eigen::VectorXd> betas{};  // effect coefficients, intercept first, one per predictor
    Eigen::VectorXd delta_feat_contributions;  // requested minus closest, one effect per predictor
};

// The search with its heading, introduction and notices (outside summary mode).
ClosestProfile closest_profile(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c);

// The leaf's slopes for unscaled predictors (its fitted ones when the predictors are not scaled)
// placed at their columns: intercept first, then one coefficient per predictor, 0 for a column the
// leaf does not use. All zeros for a leaf without non-constant columns.
Eigen::VectorXd effect_coefficients(const KORVASettings& settings, const Node& leaf, int p);

// Effects of the differences between two encoded, filled profiles: slope × (requested − other), 0 where
// the slope is 0.
Eigen::VectorXd profile_effects(const Eigen::VectorXd& betas, const Eigen::VectorXd& requested,
                                const Eigen::VectorXd& other);

// Σ (a_j − b_j)² over the terms whose difference is not missing, summed as numpy's nansum.
double nan_squared_distance(const Eigen::Ref<const Eigen::VectorXd>& a, const Eigen::Ref<const Eigen::VectorXd>& b);

// The row encoded as the model encodes a profile, then filled when the training rows had missing
// values (`NAs_present`).
Eigen::VectorXd encoded_filled(const KORVAState& state, const ValueList& row, bool NAs_present);

// The gap between two predictions with each truncated side replaced by its untruncated value; none
// when neither is truncated.
std::optional<double> untruncated_gap(double pred, const std::optional<double>& pred_UNtruncated, double other,
                                      const std::optional<double>& other_UNtruncated);

}  // namespace korva_free::explain
