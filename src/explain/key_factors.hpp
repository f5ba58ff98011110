#pragma once
// The key-factors section of the explanation: each predictor's contribution to the prediction
// (linear contributions of the root model at depth 0, exact Shapley values of the prediction over the
// whole encoded training table for a tree), the fewest factors that cover the requested share, their list, the contribution pie, in
// detailed mode the waterfall chart and the table of Shapley values, and the first summary sentence.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "explain/contributions.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/kept_factors.hpp"

namespace korva_free::explain {

// What the section leaves for the later sections and the model.
struct KeyFactors {
    Eigen::VectorXd shap_vals;                          // one contribution per predictor, column order
    std::optional<ContributionExplainer> explainer{};   // Shapley case: reused for other profiles
    bool sampling_noticed = false;                      // the report has said that some values are sampled
    std::vector<std::string> top5_names_conclusion;     // the kept factors' names, largest first
    std::vector<double> top5_abs_shapvals_conclusion;   // their signed contributions
    std::optional<std::string> SHAP_table{};            // Shapley case: the new table of Shapley values
};

// The section; none when the entry found Shapley values out of reach. The explainer refers to
// `settings`, `state` and the training rows of `c`, which must outlive the result.
std::optional<KeyFactors> key_factors(const KORVASettings& settings, const KORVAState& state,
                                      const ExplainContext& c);

// The one-row table of Shapley values as aligned text without row labels: "prediction", "avg pred.",
// the nine largest contributions (largest first) and "Others" for the rest, each rounded to `rnd`.
std::string shap_table_text(const Eigen::VectorXd& shap_vals, const std::vector<std::string>& names,
                            double base_value, double pred, int rnd);

// The first summary sentence, from its opener and the phrases of the relevant factors.
std::string first_summary_sentence(const std::string& intro, const std::string& pred_text,
                                   const std::string& predic_status, const std::string& avg_text,
                                   const std::string& adverb, const std::vector<std::string>& relevant);

}  // namespace korva_free::explain
