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

void compare(const KORVASettings& settings, KORVAState& state, const ProfileInput& x1, const ProfileInput& x2,
             std::ostream& out, const CompareOptions& options) {
    const ComparisonInputs c = open_comparison(settings, state, x1, x2, options, out);
    const ProfileSimilarity similarity = profile_similarity(c, state);
    feature_differences(c, similarity);
    const PredictionDifference d = prediction_difference(settings, state, c);
    const DifferenceEffects e = difference_effects(settings, state, c, d);
    NarrativePredictions n{.pred_x1 = d.pred_x1, .pred_x2 = d.pred_x2};
    if (e.available()) n = comparison_table(c, d, e);
    const std::optional<ProfileShapley> shap = profile_importance(settings, state, c, e.shap);
    detailed_sections(settings, state, c, d, e, shap);
    comparison_conclusion(c, similarity.sim_qualitative, d.pred_delta, n.pred_x1, n.pred_x2);
}

}  // namespace korva_free::explain
