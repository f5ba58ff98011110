/*
 * Evaluates one linear equation per encoded row and, on request, clips the results. The filled
 * matrix sets the column count against which the scaler and the root column indices are checked,
 * so both checks come before the row loop reads any value or coefficient. The bounds are looked up
 * only after the unclipped return, so they play no part when truncation is off.
 */
#include "prediction/root_model.hpp"

#include <string>

#include "korva_free/errors.hpp"
#include "model/imputation.hpp"
#include "model/option_kinds.hpp"
#include "prediction/bounds.hpp"
#include "prediction/fitted_state.hpp"
#include "prediction/linear_value.hpp"

namespace korva_free::prediction {

namespace {

// A null result means that the rows are used unscaled. Otherwise the pointer is borrowed from
// `state` and must not outlive it.
const Scaler* root_scaler(const KORVASettings& settings, const KORVAState& state, Eigen::Index columns) {
    if (!model::is_scaled(settings)) return nullptr;
    if (!state.scaler_root) throw AttributeError("scaler_root is not set although scaling is on");
    const Scaler& scaler = *state.scaler_root;
    if (scaler.n_features() != columns)
        throw ValueError("X has " + std::to_string(columns) + " features, but the root scaler is expecting " +
                         std::to_string(scaler.n_features()) + " features as input.");
    return &scaler;
}

// The intercept sits at index 0, so column c needs a coefficient at c + 1. With 3 columns but only
// 3 coefficients, column 2 is refused because index 3 does not exist.
const Eigen::VectorXd& root_betas(const KORVAState& state, Eigen::Index columns) {
    if (!state.betas_LM) throw AttributeError("betas_LM is not set: the model has no root linear model");
    for (const int c : state.root_nc_ix)
        if (c < 0 || c >= columns || c + 1 >= state.betas_LM->size())
            throw ValueError("root_nc_ix holds column " + std::to_string(c) + ", which the root model does not have");
    return *state.betas_LM;
}

}  // namespace

Eigen::VectorXd root_model_predictions(const KORVASettings& settings, const KORVAState& state,
                                       const Eigen::MatrixXd& X_encoded, bool truncation, bool truncGlobal) {
    const Eigen::MatrixXd X = model::fill_NAs(state, X_encoded);
    const Scaler* scaler = root_scaler(settings, state, X.cols());
    const Eigen::VectorXd& betas = root_betas(state, X.cols());
    // Slopes are found by column, not by position in root_nc_ix, so the first argument goes
    // unused.
    const auto slope_at = [&](std::size_t, Eigen::Index c) { return betas[c + 1]; };
    Eigen::VectorXd predictions(X.rows());
    for (Eigen::Index i = 0; i < X.rows(); ++i)
        predictions[i] = linear_value(
            betas[0], state.root_nc_ix, [&](Eigen::Index c) { return X(i, c); }, slope_at, scaler);
    if (!truncation) return predictions;
    double lower = fitted_value(state.YLB_root, "YLB_root");
    double upper = fitted_value(state.YUB_root, "YUB_root");
    if (truncGlobal) {
        lower = running_max(lower, fitted_value(state.YLB_root0, "YLB_root0"));
        upper = running_min(upper, fitted_value(state.YUB_root0, "YUB_root0"));
    }
    // The tightest bounds win: root bounds of 2 and 9 with y_LB 3 and y_UB 12 clip to the range 3
    // to 9.
    clip_in_place(predictions, running_max(lower, state.y_LB), running_min(upper, state.y_UB));
    return predictions;
}

}  // namespace korva_free::prediction
