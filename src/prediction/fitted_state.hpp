#pragma once
// What every prediction needs of a fitted model before it reads a row: a tree to start from, rows
// of the training width, and the fitted values that clipping reads.
#include <Eigen/Core>
#include <optional>

#include "korva_free/errors.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"

namespace korva_free::prediction {

// "This KORVARegressor instance is not fitted yet. Call 'fit' with appropriate arguments before using
// this estimator.": what every operation on a model without a fitted tree raises.
AttributeError not_fitted_error();

// `root` when given (a fold tree of cross-validation), else the model's root; the not-fitted
// AttributeError when the model has not been fitted.
const Node& start_node(const KORVAState& state, const Node* root = nullptr);

// ValueError "X has <k> features, but KORVARegressor is expecting <p> features as input." when new
// rows do not have the training predictor count.
void check_feature_count(const KORVAState& state, Eigen::Index columns);

// A fitted value that clipping reads; AttributeError naming it when fit has not set it.
double fitted_value(const std::optional<double>& value, const char* name);

// The range of global truncation: the training target's, narrowed by the caller's bounds.
struct TargetRange {
    double lower, upper;
};
TargetRange target_range(const KORVAState& state);

}  // namespace korva_free::prediction
