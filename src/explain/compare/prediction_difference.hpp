#pragma once
// The prediction difference of the two profiles: the leaf each reaches, both predictions and their
// difference (first minus second), a notice for a prediction that sits on a truncation bound, and
// then the untruncated predictions and difference.
#include <optional>
#include <string>

#include "explain/compare/comparison_entry.hpp"
#include "korva_free/node.hpp"

namespace korva_free::explain {

struct PredictionDifference {
    const Node* node_x1 = nullptr;  // the leaf of each profile (the root of a model without splits)
    const Node* node_x2 = nullptr;
    int leaf_x1 = 0, leaf_x2 = 0;         // their node ids
    double pred_x1 = 0.0, pred_x2 = 0.0;  // with truncation; NaN when the model cannot predict a profile
    double pred_delta = 0.0;              // pred_x1 − pred_x2
    bool pred_x1_truncated = false, pred_x2_truncated = false;           // sits exactly on a truncation bound
    std::optional<double> pred_x1_UNtruncated{}, pred_x2_UNtruncated{};  // set for a truncated one
    std::optional<double> pred_delta_UNtruncated_float{};                // with each truncated side untruncated
};

// Which profiles the model could not predict: "the first profile", "the second profile", "either
// profile", or empty when both predictions are numbers.
std::string unpredicted_profiles(double pred_x1, double pred_x2);

// The section: the heading, its two lines and the notices outside summary mode; computed in every mode.
PredictionDifference prediction_difference(const KORVASettings& settings, const KORVAState& state,
                                           const ComparisonInputs& inputs);

}  // namespace korva_free::explain
