#pragma once
// Hand-built trees and fitted states for the prediction tests: terminal nodes with small linear
// models, split nodes, and a state holding just what prediction reads.
#include <Eigen/Core>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/scaler.hpp"
#include "model/settings.hpp"
#include "support/vector_literal.hpp"

namespace korva_test {

// A vector held in a std::vector (the literal form vec({…}) is the shared one).
inline Eigen::VectorXd vec(const std::vector<double>& values) {
    return Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(values.size()));
}

// Rows of numbers, written row by row.
inline Eigen::MatrixXd rows(const std::vector<std::vector<double>>& values) {
    Eigen::MatrixXd X(static_cast<Eigen::Index>(values.size()),
                      values.empty() ? 0 : static_cast<Eigen::Index>(values[0].size()));
    for (std::size_t r = 0; r < values.size(); ++r)
        for (std::size_t c = 0; c < values[r].size(); ++c)
            X(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) = values[r][c];
    return X;
}

inline korva_free::Scaler scaler(const std::vector<double>& center, const std::vector<double>& scale) {
    return korva_free::Scaler{.kind = korva_free::ScalerKind::robust, .center = vec(center), .scale = vec(scale)};
}

struct LeafSpec {
    int id = 1;
    double ybar = 0.0;
    std::vector<double> betas{0.0};  // intercept, then one slope per entry of nc_ix
    std::vector<int> nc_ix{};
    int p_true = 0;
    double Fpval = 1.0;
    double yLB = -kInf;
    double yUB = kInf;
    std::optional<korva_free::Scaler> scaler{};
    std::optional<Eigen::MatrixXd> X_node{};
};

inline std::unique_ptr<korva_free::Node> leaf(const LeafSpec& s) {
    auto node = std::make_unique<korva_free::Node>();
    node->betas = vec(s.betas);
    node->p_true = s.p_true;
    node->Fpval = s.Fpval;
    node->ybar = s.ybar;
    node->yLB = s.yLB;
    node->yUB = s.yUB;
    node->X_node = s.X_node;
    node->scaler = s.scaler;
    node->nc_ix = s.nc_ix;
    node->node_id = s.id;
    return node;
}

// A leaf that predicts `value` whatever the row (no slope).
inline std::unique_ptr<korva_free::Node> constant_leaf(int id, double value) {
    return leaf({.id = id, .ybar = value, .betas = {value}});
}

inline std::unique_ptr<korva_free::Node> split(int id, int split_type, int feature, double threshold,
                                               std::unique_ptr<korva_free::Node> left,
                                               std::unique_ptr<korva_free::Node> right) {
    auto node = std::make_unique<korva_free::Node>();
    node->split_type = split_type;
    node->feature_index = feature;
    node->threshold = threshold;
    node->left = std::move(left);
    node->right = std::move(right);
    node->node_id = id;
    return node;
}

inline korva_free::KORVASettings settings(const korva_free::KORVAOptions& options = {.max_depth = 2}) {
    return korva_free::model::settings_from(options);
}

// A fitted state of `p` predictors named x0, x1, … around `root`, with unbounded targets.
inline korva_free::KORVAState state_with(std::unique_ptr<korva_free::Node> root, int p) {
    korva_free::KORVAState state;
    state.root = std::move(root);
    state.p_root = p;
    std::vector<std::string> names;
    for (int j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    state.colnamesX = names;
    for (int j = 0; j < p; ++j) state.non_categ_cols.push_back(j);
    state.YLB_root0 = -kInf;
    state.YUB_root0 = kInf;
    return state;
}

// Equal entry by entry, NaN where the other is NaN.
inline bool same_values(const Eigen::VectorXd& a, const Eigen::VectorXd& b) {
    return a.size() == b.size() && ((a.array() == b.array()) || (a.array().isNaN() && b.array().isNaN())).all();
}

}  // namespace korva_test
