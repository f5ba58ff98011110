#pragma once
// The one-node tree of a depth-0 model: the root linear model that fit has fitted, truncated and
// possibly pruned, with the statistics a leaf of a grown tree carries, so that summaries, reports and
// explanations read the same fields.
#include <Eigen/Core>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/node.hpp"
#include "korva_free/scaler.hpp"

namespace korva_free::tree {

// The root linear model as fit settles it (the fitted-state fields of the same names).
struct RootModel {
    Eigen::VectorXd betas_LM{};      // intercept, then one slope per predictor column (scaled units)
    Eigen::VectorXd betas_LM_orig{};  // the same in the predictors' units
    double SSE_LM = 0;              // of the clipped fitted values
    Eigen::VectorXd Y_hat_LM{};      // clipped fitted values, training row order
    double YLB_root = 0;            // the root model's bounds
    double YUB_root = 0;
    double trunc = 0;               // its truncation constant
    bool keepEN = true;
    std::vector<int> sarvo_feats{};  // selected predictor columns before pruning
};

// Builds the root node from the model and the training data: Y the n targets, `dataset` the working
// matrix (encoded predictors with missing values, target last), `dataset_noNAs` the same filled,
// `X_noNAs_LM_scaled` the scaled filled predictors with their `scaler` (none for scaling "none"),
// `root_nc_ix` the non-constant filled columns, y_LB/y_UB the caller's bounds. The node keeps the
// intercept and the slopes of the columns in root_nc_ix (so that each slope stays paired with its
// column; `sarvo_feats` become positions in root_nc_ix), p_true counts its non-zero slopes, and its
// F-test p-value is rounded to 4 significant digits (0 without residual degrees of freedom).
// ValueError when the sizes disagree.
std::unique_ptr<Node> root_node(RootModel model, const Eigen::VectorXd& Y, const Eigen::MatrixXd& dataset,
                                const Eigen::MatrixXd& dataset_noNAs, const Eigen::MatrixXd& X_noNAs_LM_scaled,
                                const std::optional<Scaler>& scaler, const std::vector<int>& root_nc_ix,
                                const std::vector<std::string>& colnamesX, double y_LB, double y_UB);

}  // namespace korva_free::tree
