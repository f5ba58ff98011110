#pragma once
// The single root linear model of a depth-0 fit, evaluated on encoded rows: missing values filled as
// fit filled them, the rows scaled by the root scaler, the slopes of the non-constant root columns,
// and clipping to the root model's and the caller's bounds (and the training target's range under
// global truncation). No descent and no blending. Errors reach the caller.
#include <Eigen/Core>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"

namespace korva_free::prediction {

Eigen::VectorXd root_model_predictions(const KORVASettings& settings, const KORVAState& state,
                                       const Eigen::MatrixXd& X_encoded, bool truncation, bool truncGlobal);

}  // namespace korva_free::prediction
