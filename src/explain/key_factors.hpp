#pragma once
// The key-factors section of the explanation: each predictor's contribution to the prediction
// (linear contributions of the root model at depth 0, Shapley values of the batch prediction for a
// tree), the fewest factors that cover the requested share, their list, the contribution pie, in
// detailed mode the waterfall chart and the table of Shapley values, and the first summary sentence.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "explain/explanation_entry.hpp"
#include "explain/kept_factors.hpp"
#include "platform/shapley/explainer.hpp"

namespace korva_free::explain {

// What the section leaves for the later sections and the model.
struct KeyFactors {
    Eigen::VectorXd shap_vals;                          // one contribution per predictor, column order
    std::optional<shapley::Explainer> explainer{};      // Shapley case: reused for other profiles
    std::vector<std::string> top5_names_conclusion;     // the kept factors' names, largest first
    std::vector<double> top5_abs_shapvals_conclusion;   // their signed contributions
    std::optional<std::string> SHAP_table{};            // Shapley case: the new table of Shapley values
};

// The section; none when the entry found Shapley values out of reach. The explainer's prediction
// function refers to `settings` and `state`, which must outlive the result.
std::optional<KeyFactors> key_factors(const KORVASettings& settings, const KORVAState& state,
                                      const ExplainContext& c);

// The slopes of the root model by column, in the predictors' units (the fitted units when the
// predictors are not scaled). The root keeps one slope per non-constant column (its `nc_ix`); a
// vector of one slope per column is taken as it is.
Eigen::VectorXd root_slopes(const KORVASettings& settings, const KORVAState& state, Eigen::Index p);

// Each root slope times the profile's distance from its training column mean (filled values). The
// root model's slopes are read in the predictors' units, paired with their columns.
Eigen::VectorXd linear_contributions(const KORVASettings& settings, const KORVAState& state,
                                     const Eigen::MatrixXd& X_encoded_noNAs, const Eigen::VectorXd& x_encoded_noNAs);

// The one-row table of Shapley values as aligned text without row labels: "prediction", "avg pred.",
// the nine largest contributions (largest first) and "Others" for the rest, each rounded to `rnd`.
std::string shap_table_text(const Eigen::VectorXd& shap_vals, const std::vector<std::string>& names,
                            double base_value, double pred, int rnd);

// The first summary sentence, from its opener and the phrases of the relevant factors.
std::string first_summary_sentence(const std::string& intro, const std::string& pred_text,
                                   const std::string& predic_status, const std::string& avg_text,
                                   const std::string& adverb, const std::vector<std::string>& relevant);

}  // namespace korva_free::explain
