#pragma once
// The sparse linear model of a terminal node (and of a depth-0 model's root): the configured estimator
// on the node's scaled non-constant columns, the selected slopes, the truncation constant and bounds,
// the clipped fitted values and the coefficients in the data's units.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/scaler.hpp"
#include "tree/growth_settings.hpp"

namespace korva_free::tree {

// One-sided spreads and range of a node's targets.
struct LeafSigmas {
    double sigma_YL = 0;  // spread below the median
    double sigma_YH = 0;  // spread at or above the median
    double Ymin = 0;
    double Ymax = 0;
};
LeafSigmas get_leaf_sigmas(const Eigen::VectorXd& Y);

// The leaf model's ten results, in their order.
struct LeafFit {
    Eigen::VectorXd leaf_betas;       // intercept, then one slope per column of X_scaled (scaled units)
    Eigen::VectorXd leaf_betas_orig;  // the same in the data's units
    double leaf_SSE = 0;              // of Y_hat_star
    Eigen::VectorXd Y_hat_star;       // fitted values clipped to the effective bounds
    std::vector<int> non_zero_betas_ix;  // 0, then each selected position + 1
    std::vector<int> cols_ix;         // selected slope positions among the columns
    double leaf_yLB = 0;
    double leaf_yUB = 0;
    double t_star = 0;                // truncation constant after the bounds fallback
    bool keepEN = true;               // the estimate stands: no description-length pruning
};

// The three results cross-validation needs.
struct LeafFitCV {
    Eigen::VectorXd leaf_betas;
    double leaf_yLB = 0;
    double leaf_yUB = 0;
};

// Fits the leaf model on the n × p matrix X_scaled and the targets Y. `trunc_list` is the resolved
// candidate list; `scaler` and `leaf_non_constant_ix` only serve to unscale the coefficients.
LeafFit fit_leaf_model(const LeafModelSettings& settings, const std::vector<double>& trunc_list,
                       const Eigen::MatrixXd& X_scaled, const Eigen::VectorXd& Y, const LeafSigmas& sigmas,
                       const std::optional<Scaler>& scaler,
                       const std::optional<std::vector<int>>& leaf_non_constant_ix, double EN_tol);
LeafFitCV fit_leaf_model_cv(const LeafModelSettings& settings, const std::vector<double>& trunc_list,
                            const Eigen::MatrixXd& X_scaled, const Eigen::VectorXd& Y, const LeafSigmas& sigmas,
                            double EN_tol);

// The predictor most correlated with the target in a filled node matrix (predictors, target last).
struct TopCorFeat {
    std::string topfeat;
    double topcor = 0;
};
TopCorFeat get_topcorfeat(const Eigen::MatrixXd& dataset_noNAs, const std::vector<std::string>& colnamesX);

}  // namespace korva_free::tree
