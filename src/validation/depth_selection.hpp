#pragma once
// Depth selection by cross-validation: standard k-fold or progressive cross-validation over the
// candidate depths. It reads the model as it stands and returns its outcome; the training driver
// applies it.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"

namespace korva_free::validation {

// What the training report shows of the chosen depth.
struct CrossValidatedR2 {
    double R2_CV_Avg = 0;         // the cross-validated R² (weighted by fold size in time-series mode)
    std::vector<double> fold_R2;  // the present per-fold R² of the chosen depth
    std::string n_text;           // the sample size printed beside it
};

struct DepthChoice {
    int depth = 0;                       // the chosen entry of depth_list
    std::optional<CrossValidatedR2> R2;  // none when no cross-validation ran (a single candidate)
};

// Chooses the depth for `settings.CV` ("pro" or "standard") on the working matrix `dataset`
// (encoded predictors with missing values, target last) with the truncation candidates `trunc_list`.
DepthChoice choose_depth(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& dataset,
                         const std::vector<double>& trunc_list);

}  // namespace korva_free::validation
