#pragma once
// Empirical-Bayes smoothing of per-category target means for a continuous target. With τ² the
// population variance of the target and σ² that within a category of n rows, the category's weight is
// λ = n·τ² / (n·τ² + σ²) and its encoding λ·(category mean) + (1 − λ)·(overall mean); where λ is
// undefined (a constant target) the encoding is the overall mean.
#include <Eigen/Core>
#include <string>
#include <vector>

#include "korva_free/target_encoder.hpp"

namespace korva_free::model {

// ValueError when the target has a missing value or no value at all.
void check_target(const Eigen::VectorXd& y);

// The encoder of one column from the category key of each row and the target of each row.
CategoryEncoder fit_category_encoder(const std::vector<std::string>& keys, const Eigen::VectorXd& y);

}  // namespace korva_free::model
