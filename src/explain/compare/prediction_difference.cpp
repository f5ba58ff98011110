/*
 * Locates the leaf of each profile, predicts both and takes the first prediction minus the second,
 * then checks each prediction for truncation. The leaves are found first because the truncation
 * bounds are taken from them. Summary mode silences the introduction, but the computation runs in
 * the same way, so the returned struct is filled in either mode.
 */
#include "explain/compare/prediction_difference.hpp"

#include <cmath>
#include <ostream>

#include "explain/closest_profile.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/truncation_notice.hpp"
#include "prediction/make_prediction.hpp"
#include "prediction/predict.hpp"

namespace korva_free::explain {

// Predictions of NaN and 2.0 give "the first profile". The empty result doubles as the sign that
// both predictions are usable.
std::string unpredicted_profiles(double pred_x1, double pred_x2) {
    const bool first = std::isnan(pred_x1), second = std::isnan(pred_x2);
    return first && second ? "either profile" : first ? "the first profile" : second ? "the second profile" : "";
}

PredictionDifference prediction_difference(const KORVASettings& settings, const KORVAState& state,
                                           const ComparisonInputs& inputs) {
    if (!inputs.summary())
        *inputs.out << heading_block("🔸 Prediction Difference Analysis", '-')
                    << "In this section we compare head-to-head the two requested profiles and relate them to their "
                     "predictions.\n"
                  << "The table below shows how their differences in attributes affect their model predictions.\n";
    PredictionDifference difference;
    // The struct keeps the address of the node, not a copy, so the node has to outlive the result.
    difference.node_x1 = &prediction::leaf_of_encoded(state, inputs.x1_encoded);
    difference.leaf_x1 = difference.node_x1->node_id;
    difference.node_x2 = &prediction::leaf_of_encoded(state, inputs.x2_encoded);
    difference.leaf_x2 = difference.node_x2->node_id;
    difference.pred_x1 = prediction::predict_encoded(settings, state, inputs.x1_encoded);
    difference.pred_x2 = prediction::predict_encoded(settings, state, inputs.x2_encoded);
    // Predictions of 5.0 and 7.5 give −2.5. If either one is NaN the difference is NaN as well.
    difference.pred_delta = difference.pred_x1 - difference.pred_x2;

    // Each side is checked against the bounds of its own leaf, since the two profiles may sit in
    // different ones. A returned value means the prediction was clipped, and the flag below is
    // read straight from its presence.
    difference.pred_x1_UNtruncated =
        untruncated_if_clipped(settings, state, difference.pred_x1, prediction_bounds(state, *difference.node_x1),
                               "The first profile's prediction", inputs.x1_encoded, inputs.summary(), inputs.rnd,
                               *inputs.out);
    difference.pred_x1_truncated = difference.pred_x1_UNtruncated.has_value();
    difference.pred_x2_UNtruncated =
        untruncated_if_clipped(settings, state, difference.pred_x2, prediction_bounds(state, *difference.node_x2),
                               "The second profile's prediction", inputs.x2_encoded, inputs.summary(), inputs.rnd,
                               *inputs.out);
    difference.pred_x2_truncated = difference.pred_x2_UNtruncated.has_value();
    // Needs both optional values settled first, because it combines the two sides.
    difference.pred_delta_UNtruncated_float = untruncated_gap(difference.pred_x1, difference.pred_x1_UNtruncated,
                                                              difference.pred_x2, difference.pred_x2_UNtruncated);
    return difference;
}

}  // namespace korva_free::explain
