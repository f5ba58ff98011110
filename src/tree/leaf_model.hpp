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
#include "tree/truncation.hpp"

namespace korva_free::tree {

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

// Fits the leaf model on the n × p matrix X_scaled and the targets Y: the mean for fewer than 3 rows,
// else Sarvo (keepEN when its relaxation factor is at least 0.1, or when it does not relax) or
// AdaptiveNetCV (keepEN). `trunc_list` is the resolved candidate list and `sigmas` the targets'
// statistics (get_leaf_sigmas of the node, or of the root for a depth-0 model); `scaler` and
// `leaf_non_constant_ix` (the scaler columns of X_scaled's columns; none: all of them) only serve to
// unscale the coefficients. `EN_tol` is the estimators' solver tolerance. Estimator errors propagate.
LeafFit fit_leaf_model(const LeafModelSettings& settings, const std::vector<double>& trunc_list,
                       const Eigen::MatrixXd& X_scaled, const Eigen::VectorXd& Y, const LeafSigmas& sigmas,
                       const std::optional<Scaler>& scaler,
                       const std::optional<std::vector<int>>& leaf_non_constant_ix, double EN_tol);
// The same fit, for callers that need only the coefficients and the bounds.
LeafFitCV fit_leaf_model_cv(const LeafModelSettings& settings, const std::vector<double>& trunc_list,
                            const Eigen::MatrixXd& X_scaled, const Eigen::VectorXd& Y, const LeafSigmas& sigmas,
                            double EN_tol);

// The predictor most correlated with the target in a filled node matrix: its name and its signed
// Pearson correlation (a constant column counts as 0; the first of equally strong predictors wins).
struct TopCorFeat {
    std::string topfeat;
    double topcor = 0;
};
// Predictors X (one column per name of `colnamesX`, in its order) and target y. ValueError when X has
// no column or its column count differs from the number of names.
TopCorFeat get_topcorfeat(const Eigen::Ref<const Eigen::MatrixXd>& X, const Eigen::Ref<const Eigen::VectorXd>& y,
                          const std::vector<std::string>& colnamesX);
// The same on a node matrix whose last column is the target.
TopCorFeat get_topcorfeat(const Eigen::MatrixXd& dataset_noNAs, const std::vector<std::string>& colnamesX);

}  // namespace korva_free::tree
