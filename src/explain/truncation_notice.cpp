/*
 * Detects a prediction that lies on a truncation bound, words the notice and recomputes the
 * prediction without clipping. prediction_bounds gathers the candidates from the state and the
 * leaf, truncation_bound picks the first match, and untruncated_if_clipped chains the lookup, the
 * notice and the new prediction. truncation_flips_sign then lets a caller compare a gap before and
 * after.
 */
#include "explain/truncation_notice.hpp"

#include <cmath>
#include <ostream>

#include "explain/report_text.hpp"
#include "prediction/predict.hpp"

namespace korva_free::explain {

PredictionBounds prediction_bounds(const KORVAState& state, const Node& leaf) {
    return {.y_LB = state.y_LB,
            .y_UB = state.y_UB,
            .Ymin_root = state.Ymin_root,
            .Ymax_root = state.Ymax_root,
            .yLB = leaf.yLB,
            .yUB = leaf.yUB};
}

// The order settles ties: if the user's lower bound and the training minimum are both 0, a
// prediction of 0 is reported as user_lower. A NaN bound or prediction matches nothing.
std::optional<BoundHit> truncation_bound(double prediction, const PredictionBounds& b) {
    const std::pair<BoundKind, std::optional<double>> in_order[] = {
        {BoundKind::user_lower, b.y_LB},          {BoundKind::user_upper, b.y_UB},
        {BoundKind::training_min, b.Ymin_root},   {BoundKind::training_max, b.Ymax_root},
        {BoundKind::leaf_lower, b.yLB},           {BoundKind::leaf_upper, b.yUB}};
    for (const auto& [kind, bound] : in_order)
        if (bound && prediction == *bound) return BoundHit{kind, *bound};
    return std::nullopt;
}

std::string truncation_notice(std::string_view subject, const BoundHit& hit, int rnd) {
    const std::string s = report_number(hit.value, rnd);
    std::string wording;
    switch (hit.kind) {
        case BoundKind::user_lower: wording = "the user-defined lower bound of " + s + "."; break;
        case BoundKind::user_upper: wording = "the user-defined upper bound of " + s + "."; break;
        case BoundKind::training_min: wording = "the training minimum (" + s + ")."; break;
        case BoundKind::training_max: wording = "the training maximum (" + s + ")."; break;
        case BoundKind::leaf_lower: wording = "the calculated leaf lower bound (" + s + ")."; break;
        case BoundKind::leaf_upper: wording = "the calculated leaf upper bound (" + s + ")."; break;
    }
    return "ℹ️ " + std::string(subject) + " was truncated at " + wording;
}

// The bounds must belong to the leaf that produced the prediction, or a match on a leaf bound
// means nothing. The quiet flag silences the notice only; the unclipped prediction is still
// computed and returned.
std::optional<double> untruncated_if_clipped(const KORVASettings& settings, const KORVAState& state, double prediction,
                                             const PredictionBounds& bounds, std::string_view subject,
                                             const Eigen::VectorXd& x_encoded, bool quiet, int rnd, std::ostream& out) {
    const std::optional<BoundHit> hit = truncation_bound(prediction, bounds);
    if (!hit) return std::nullopt;
    if (!quiet) out << truncation_notice(subject, *hit, rnd) << '\n';
    return prediction::predict_encoded(settings, state, x_encoded, {.truncation = false});
}

bool truncation_flips_sign(double gap, double untruncated_gap) {
    // NaN is passed through because it compares unequal even to itself, so two NaN gaps count as a
    // flip. A gap that goes from 0.5 to exactly 0 counts too, as +1 against 0.
    const auto sign = [](double x) { return std::isnan(x) ? x : static_cast<double>((x > 0.0) - (x < 0.0)); };
    return sign(gap) != sign(untruncated_gap);
}

}  // namespace korva_free::explain
