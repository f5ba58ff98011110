#pragma once
// The contributions of the predictors to one prediction, the same in every report: a depth-0 model
// gets its linear contributions (each root slope times the profile's distance from the training
// column mean), a tree its exact Shapley values with the whole encoded training table as background.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "platform/shapley/explainer.hpp"
#include "platform/shapley/gated_terms.hpp"

namespace korva_free::explain {

// The slopes of the root model by column, in the predictors' units (the fitted units when the
// predictors are not scaled). The root keeps one slope per non-constant column (its `nc_ix`); a
// vector of one slope per column is taken as it is.
Eigen::VectorXd root_slopes(const KORVASettings& settings, const KORVAState& state, Eigen::Index p);

// Each root slope times the profile's distance from its training column mean (filled values). The
// root model's slopes are read in the predictors' units, paired with their columns.
Eigen::VectorXd linear_contributions(const KORVASettings& settings, const KORVAState& state,
                                     const Eigen::MatrixXd& X_encoded_noNAs, const Eigen::VectorXd& x_encoded_noNAs);

// The mean fitted value of the training rows: the average a depth-0 model's contributions start from.
double mean_fitted_value(const KORVAState& state);

// The line a report prints once when some of its Shapley values were estimated by sampling.
inline constexpr const char* sampled_shapley_notice =
    "ℹ️ Some SHAP values are estimated by sampling, as a leaf of the decision tree involves more than 16 features.";

class ContributionExplainer {
public:
    // `X_encoded`: the training predictors encoded with their missing values, `X_encoded_noNAs` the
    // same filled. The explainer refers to all four, which must outlive it.
    ContributionExplainer(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& X_encoded,
                          const Eigen::MatrixXd& X_encoded_noNAs, std::vector<std::string> names);

    // The explanation of one profile, encoded with its missing values (`x_encoded`, what a tree
    // reads) and filled (`x_encoded_noNAs`, what the linear contributions read). Its base value is
    // the mean prediction over the training rows for a tree, the mean fitted value at depth 0.
    shapley::Explanation explain(const Eigen::VectorXd& x_encoded, const Eigen::VectorXd& x_encoded_noNAs) const;

    bool linear() const { return !terms_; }
    double base_value() const { return base_value_; }

private:
    const KORVASettings* settings_;
    const KORVAState* state_;
    const Eigen::MatrixXd* X_encoded_;
    const Eigen::MatrixXd* X_encoded_noNAs_;
    std::vector<std::string> names_;
    double base_value_ = 0.0;
    std::optional<shapley::GatedTermsExplainer> terms_{};  // a tree's leaf terms over the training rows
};

}  // namespace korva_free::explain
