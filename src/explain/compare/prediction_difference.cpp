#include "explain/compare/prediction_difference.hpp"

#include <cmath>
#include <iostream>

#include "explain/closest_profile.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/truncation_notice.hpp"
#include "prediction/make_prediction.hpp"
#include "prediction/predict.hpp"

namespace korva_free::explain {

std::string unpredicted_profiles(double pred_x1, double pred_x2) {
    const bool first = std::isnan(pred_x1), second = std::isnan(pred_x2);
    return first && second ? "either profile" : first ? "the first profile" : second ? "the second profile" : "";
}

PredictionDifference prediction_difference(const KORVASettings& settings, const KORVAState& state,
                                           const ComparisonInputs& c) {
    if (!c.summary())
        std::cout << heading_block("🔸 Prediction Difference Analysis", '-')
                  << "In this section we compare head-to-head the two requested profiles and relate them to their "
                     "predictions.\n"
                  << "The table below shows how their differences in attributes affect their model predictions.\n";
    PredictionDifference d;
    d.node_x1 = &prediction::leaf_of_encoded(state, c.x1_encoded);
    d.leaf_x1 = d.node_x1->node_id;
    d.node_x2 = &prediction::leaf_of_encoded(state, c.x2_encoded);
    d.leaf_x2 = d.node_x2->node_id;
    d.pred_x1 = prediction::predict_encoded(settings, state, c.x1_encoded);
    d.pred_x2 = prediction::predict_encoded(settings, state, c.x2_encoded);
    d.pred_delta = d.pred_x1 - d.pred_x2;

    d.pred_x1_UNtruncated = untruncated_if_clipped(settings, state, d.pred_x1, prediction_bounds(state, *d.node_x1),
                                                   "The first profile's prediction", c.x1_encoded, c.summary(), c.rnd);
    d.pred_x1_truncated = d.pred_x1_UNtruncated.has_value();
    d.pred_x2_UNtruncated = untruncated_if_clipped(settings, state, d.pred_x2, prediction_bounds(state, *d.node_x2),
                                                   "The second profile's prediction", c.x2_encoded, c.summary(), c.rnd);
    d.pred_x2_truncated = d.pred_x2_UNtruncated.has_value();
    d.pred_delta_UNtruncated_float =
        untruncated_gap(d.pred_x1, d.pred_x1_UNtruncated, d.pred_x2, d.pred_x2_UNtruncated);
    return d;
}

}  // namespace korva_free::explain
