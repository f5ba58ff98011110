#pragma once
// One node of a fitted tree: a split with its rule and two children, or a terminal node with its
// sparse linear model, prediction bounds and report statistics. A plain record: fields are public,
// each may be absent, and the fields keep the constructor order so a node can be built with
// designated initialisers (`Node{.split_type = 1, .threshold = 12321.0, ...}`).
#include <Eigen/Core>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korva_free/scaler.hpp"

namespace korva_free {

// Placeholder threshold carried by a missing-versus-present split, so that every split node has one.
inline constexpr double kMissingSplitThreshold = 12321.0;

// In-sample R² of a node: a number, or the text "-" when the node's target does not vary.
using NodeR2 = std::variant<double, std::string>;

struct Node {
    std::optional<int> split_type{};        // 1 missing vs present, 2 v <= t (missing right), 3 v <= t or missing
    std::optional<int> feature_index{};     // position of the split column in the encoded predictors
    std::optional<double> threshold{};      // split value; kMissingSplitThreshold for split type 1
    std::unique_ptr<Node> left{};           // rows that meet the split rule
    std::unique_ptr<Node> right{};
    std::optional<double> SSE_red{};        // reduction of the sum of squared residuals by the split
    std::optional<Eigen::VectorXd> betas{};       // intercept first, scaled units (split: its own fit)
    std::optional<Eigen::VectorXd> betas_orig{};  // betas in the units of the unscaled predictors
    std::optional<int> p_true{};            // nonzero slopes after selection and pruning
    std::optional<NodeR2> R2{};             // in-sample R² of the truncated fit, or "-"
    std::optional<double> Fpval{};          // F-test p-value against the mean-only model
    std::optional<double> SSE{};            // sum of squared residuals of the truncated fit
    std::optional<Eigen::VectorXd> Y_hat{}; // truncated fitted values, in row_indices order
    std::optional<Eigen::MatrixXd> ds{};    // split node's rows: encoded predictors, target last
    std::optional<int> d{};                 // depth of a split node, root 0
    std::optional<Eigen::VectorXd> y_leaf{};  // target values of a terminal node's rows
    std::optional<double> ybar{};           // mean target of the node's rows (terminal nodes)
    std::optional<double> yLB{};            // lower prediction bound
    std::optional<double> yUB{};            // upper prediction bound
    std::optional<double> ymin{};           // smallest target value of the node
    std::optional<double> ymax{};           // largest target value of the node
    std::optional<double> sigma_yL{};       // spread of the targets below their median
    std::optional<double> sigma_yH{};       // spread of the targets at or above their median
    std::optional<double> trunc_star{};     // truncation constant of the bounds
    std::optional<int> n{};                 // number of rows
    std::optional<std::vector<Eigen::Index>> row_indices{};  // positions in the reference matrix
    std::optional<Eigen::MatrixXd> X_node{};         // predictor rows, missing values in place
    std::optional<Eigen::MatrixXd> X_node_scaled{};  // filled rows scaled by `scaler`
    std::optional<Scaler> scaler{};         // fitted on the node's filled predictor columns
    std::optional<std::vector<int>> nc_ix{};  // ascending non-constant columns; betas follow them
    std::optional<std::string> topfeat{};   // predictor most correlated with the target
    std::optional<double> topcor{};         // its signed Pearson correlation
    bool keepEN = true;                   // the estimator's own fit, without coefficient pruning
    std::optional<std::vector<int>> sarvo_feats{};  // positions in nc_ix selected before pruning
    int node_id = 1;                      // pre-order number from 1
    bool visited = false;                 // on the root-to-leaf path being explained
};

// A node is terminal when it carries both a leaf mean and a coefficient vector; every walk tests this
// first, because depth pruning turns split nodes into terminal ones in place.
inline bool is_terminal(const Node& node) { return node.ybar.has_value() && node.betas.has_value(); }

}  // namespace korva_free
