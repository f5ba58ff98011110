#pragma once
// The input and result of `KORVARegressor::MDL_coef_pruning`: description-length pruning of one leaf
// model's coefficients.
#include <Eigen/Core>
#include <optional>
#include <vector>

#include "korva_free/scaler.hpp"

namespace korva_free {

// The inputs of description-length pruning of one leaf model, in the order the operation takes them.
// n and p are the row and column counts of leaf_X.
struct MDLPruningInput {
    std::vector<int> cols_ix{};            // selected slope positions among the leaf's columns
    Eigen::VectorXd leaf_betas{};          // intercept then slopes, scaled units
    Eigen::VectorXd leaf_betas_orig{};     // the same in unscaled units
    Eigen::VectorXd leaf_Y_hat{};          // clipped fitted values
    double leaf_SSE = 0;
    int n = 0;
    int p = 0;
    Eigen::MatrixXd leaf_X{};              // scaled non-constant predictor columns
    Eigen::VectorXd leaf_y{};
    std::vector<double> trunc_list{};
    double leaf_Ymin = 0;
    double leaf_Ymax = 0;
    double leaf_sigma_YL = 0;
    double leaf_sigma_YH = 0;
    std::optional<Scaler> scaler{};
    std::optional<std::vector<int>> leaf_non_constant_ix{};
    std::optional<double> SST{};
};

struct MDLPruningResult {
    Eigen::VectorXd leaf_betas{};
    Eigen::VectorXd leaf_betas_orig{};
    int p_true = 0;
    Eigen::VectorXd leaf_Y_hat{};
    double leaf_SSE = 0;
    std::optional<double> SSR{};
};

}  // namespace korva_free
