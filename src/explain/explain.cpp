#include "explain/explain.hpp"

#include "explain/explanation_entry.hpp"
#include "explain/key_factors.hpp"
#include "explain/profile.hpp"

namespace korva_free::explain {
namespace {

// The sections in report order; each reads the entry's values and what earlier sections left.
ExplainOutcome run_sections(const KORVASettings& settings, const KORVAState& state, ValueList x_array,
                            const ExplainOptions& options) {
    const ExplainContext context = open_explanation(settings, state, std::move(x_array), options);
    const std::optional<KeyFactors> key = key_factors(settings, state, context);
    ExplainOutcome outcome;
    if (key) outcome.SHAP_table = key->SHAP_table;
    return outcome;
}

}  // namespace

ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Table& x_original,
                       const ExplainOptions& options) {
    return run_sections(settings, state, flatten_profile(x_original), options);
}

ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Series& x_original,
                       const ExplainOptions& options) {
    return run_sections(settings, state, flatten_profile(x_original), options);
}

ExplainOutcome explain(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_original,
                       const ExplainOptions& options) {
    return run_sections(settings, state, flatten_profile(x_original), options);
}

}  // namespace korva_free::explain
