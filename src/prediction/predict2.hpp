#pragma once
// Batch prediction of encoded rows in training column order (missing values allowed): the one path
// that the model's prediction, its explanations and its importance measures share.
#include <Eigen/Core>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::prediction {

// One prediction per row of X, clipped to the learned bounds when `truncation` is set.
Eigen::VectorXd predict2(const KORVASettings& settings, const KORVAState& state, const Table& X,
                         bool truncation = true);
Eigen::VectorXd predict2(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& X,
                         bool truncation = true);

}  // namespace korva_free::prediction
