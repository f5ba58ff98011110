#pragma once
// Depth selection by cross-validation: standard k-fold or progressive cross-validation over the
// candidate depths. It reads the model as it stands and returns its outcome; the training driver
// applies it.
#include <Eigen/Core>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"

namespace korva_free::validation {

struct DepthChoice {
    int depth = 0;  // the chosen entry of depth_list
};

// Chooses the depth for `settings.CV` ("pro" or "standard") on the working matrix `dataset`
// (encoded predictors with missing values, target last) with the truncation candidates `trunc_list`.
DepthChoice choose_depth(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& dataset,
                         const std::vector<double>& trunc_list);

}  // namespace korva_free::validation
