/*
 * Runs the two-profile comparison as a fixed chain of sections writing to one stream, so the order
 * of calls is the order of the report. Results are handed forward: the opened inputs go to every
 * later step, the prediction difference feeds the effects, and the effects feed the table, the
 * importance section and the detailed sections.
 */
#include "explain/compare/compare.hpp"

#include "explain/compare/comparison_conclusion.hpp"
#include "explain/compare/comparison_entry.hpp"
#include "explain/compare/comparison_table.hpp"
#include "explain/compare/detailed_sections.hpp"
#include "explain/compare/difference_effects.hpp"
#include "explain/compare/feature_differences.hpp"
#include "explain/compare/prediction_difference.hpp"
#include "explain/compare/profile_importance.hpp"
#include "explain/compare/profile_similarity.hpp"

namespace korva_free::explain {

CompareOutcome compare(const KORVASettings& settings, const KORVAState& state, const ProfileInput& x1,
                       const ProfileInput& x2, std::ostream& out, const CompareOptions& options) {
    const ComparisonInputs inputs = open_comparison(settings, state, x1, x2, options, out);
    const ProfileSimilarity similarity = profile_similarity(inputs, state);
    feature_differences(inputs, similarity);
    const PredictionDifference difference = prediction_difference(settings, state, inputs);
    const DifferenceEffects effects = difference_effects(settings, state, inputs, difference);
    // Starts from the plain predictions because the table, which may replace them, runs only when
    // effects are available. The conclusion takes its two predictions from here but the gap from
    // `difference`.
    NarrativePredictions n{.pred_x1 = difference.pred_x1, .pred_x2 = difference.pred_x2};
    if (effects.available()) n = comparison_table(inputs, difference, effects);
    const std::optional<ProfileShapley> shap = profile_importance(settings, state, inputs, effects.shap);
    CompareOutcome outcome{.summary = detailed_sections(settings, state, inputs, difference, effects, shap)};
    comparison_conclusion(inputs, similarity.sim_qualitative, difference.pred_delta, n.pred_x1, n.pred_x2);
    return outcome;
}

}  // namespace korva_free::explain
