/*
 * Produces the full report for one profile. The three overloads differ only in how the profile is
 * flattened into a value list; after that they share one sequence of sections. Each section takes
 * the results of earlier ones as arguments, so the order of the calls is also the order of their
 * dependencies.
 */
#include "explain/explain.hpp"

#include "explain/closest_profile.hpp"
#include "explain/closest_profile_report.hpp"
#include "explain/conclusion.hpp"
#include "explain/decision_path.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/extremes.hpp"
#include "explain/extremes_report.hpp"
#include "explain/key_factors.hpp"
#include "explain/leaf_associations.hpp"
#include "explain/profile.hpp"

namespace korva_free::explain {
namespace {

// The sections in report order; each reads the entry's values and what earlier sections left.
ExplainOutcome run_sections(const KORVASettings& settings, const KORVAState& state, ValueList x_array,
                            const ExplainOptions& options, std::ostream& out) {
    // Has to come first: it rejects bad input before anything is printed and fills the context
    // that is read-only from here on.
    const ExplainContext context = open_explanation(settings, state, std::move(x_array), options, out);
    const std::optional<KeyFactors> key = key_factors(settings, state, context);
    const ClosestProfile closest = closest_profile(settings, state, context);
    if (closest.found) closest_profile_report(context, state, closest);
    // The node is dereferenced whether or not a closest profile was found, so closest_profile must
    // set it in both cases.
    const DecisionPath path = decision_path(settings, state, context, *closest.curr_node);
    const LeafAssociations leaf = leaf_associations(settings, state, context, path);
    // Takes the end node of the walk, which for a tree replaces the one from the closest-profile
    // search.
    const Extremes ext = extremes(settings, state, context, closest, key, *path.curr_node);
    extremes_report(context, state, closest, leaf, ext);
    conclusion(context, state, key, leaf);
    ExplainOutcome outcome;
    // Without key factors the table stays unset, which tells the caller to keep the one the model
    // has.
    if (key) outcome.SHAP_table = key->SHAP_table;
    outcome.summary = path.summary;
    return outcome;
}

}  // namespace

ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Table& x_original,
                       std::ostream& out, const ExplainOptions& options) {
    return run_sections(settings, state, flatten_profile(x_original), options, out);
}

ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Series& x_original,
                       std::ostream& out, const ExplainOptions& options) {
    return run_sections(settings, state, flatten_profile(x_original), options, out);
}

ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_original,
                       std::ostream& out, const ExplainOptions& options) {
    return run_sections(settings, state, flatten_profile(x_original), options, out);
}

}  // namespace korva_free::explain
