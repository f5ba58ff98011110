#pragma once
// Small column helpers the reports share.
#include <Eigen/Core>
#include <string>
#include <vector>

#include "korva_free/korva_state.hpp"

namespace korva_free::reports {

// The columns of X at `positions`, in that order. ValueError for a position outside X.
Eigen::MatrixXd columns_of(const Eigen::MatrixXd& X, const std::vector<int>& positions);

// A fresh copy of the model's predictor names (empty before fit).
std::vector<std::string> model_names(const KORVAState& state);

}  // namespace korva_free::reports
