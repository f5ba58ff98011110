/*
 * Guards the access to fitted values: each helper either returns what prediction needs or throws
 * an error that tells the user what is absent or mismatched.
 */
#include "prediction/fitted_state.hpp"

#include <string>

#include "korva_free/errors.hpp"
#include "prediction/bounds.hpp"

namespace korva_free::prediction {

AttributeError not_fitted_error() {
    return AttributeError(
        "This KORVARegressor instance is not fitted yet. Call 'fit' with appropriate arguments before using "
        "this estimator.");
}

const Node& start_node(const KORVAState& state, const Node* root) {
    // A given root is returned without looking at the state, so a separate tree can be walked even
    // when the model has no root of its own.
    if (root != nullptr) return *root;
    if (!state.root) throw not_fitted_error();
    return *state.root;
}

void check_feature_count(const KORVAState& state, Eigen::Index columns) {
    if (columns != state.p_root)
        throw ValueError("X has " + std::to_string(columns) + " features, but KORVARegressor is expecting " +
                         std::to_string(state.p_root) + " features as input.");
}

double fitted_value(const std::optional<double>& value, const char* name) {
    if (!value) throw AttributeError(std::string(name) + " is not set: the model has not been fitted");
    return *value;
}

TargetRange target_range(const KORVAState& state) {
    // A training range of 0 to 10 with caller bounds 2 and 20 gives 2 to 10.
    return {running_max(fitted_value(state.YLB_root0, "YLB_root0"), state.y_LB),
            running_min(fitted_value(state.YUB_root0, "YUB_root0"), state.y_UB)};
}

}  // namespace korva_free::prediction
