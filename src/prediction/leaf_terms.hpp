#pragma once
// The batch prediction of a tree as a sum of one term per node where a walk can stop: whether the
// row reaches the node (the conditions of its path, one gate per feature split on), times the node's
// value for the row (its linear model on the filled row, blended with the node mean and clipped, then
// clipped to the target's range under global truncation). A node that cannot predict gives NaN to
// every row that reaches it. Each term reads only its path's features and its model's columns, which
// is what exact Shapley values of the tree are computed from.
#include <Eigen/Core>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "platform/shapley/gated_terms.hpp"

namespace korva_free::prediction {

// The terms of the model's own tree, as `predict_encoded_rows` with its defaults predicts (the terms refer to
// the tree and the state, which must outlive them). A column with a zero slope adds nothing and is
// left out unless its filled value is not finite in one of `rows` (zero times that value is NaN).
// ValueError for a depth-0 model, which predicts with its root linear model, and when the state has
// no imputation statistic for a column it fills.
std::vector<shapley::GatedTerm> leaf_terms(const KORVASettings& settings, const KORVAState& state,
                                           const Eigen::MatrixXd& rows);

}  // namespace korva_free::prediction
