#pragma once
// Fitted models built by hand for the explanation tests: a training table, and either a depth-0 root
// linear model or a small tree with linear leaves, predicted without fit. Predictors are x0, x1, …,
// unscaled (scaling "none"), bounds open.
#include <Eigen/Core>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "model/settings.hpp"
#include "prediction/batch_prediction.hpp"
#include "prediction/make_prediction.hpp"
#include "support/lcg.hpp"
#include "support/random_tree.hpp"

namespace korva_test::explain {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

struct Model {
    korva_free::KORVASettings settings;
    korva_free::KORVAState state;
};

inline std::vector<std::string> names_of(Eigen::Index p) {
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    return names;
}

// Uniform values in [-1, 1) from the raw Mersenne Twister output (the same on every platform; an
// LCG taken at a stride of the column count would leave some columns one-signed).
inline Eigen::MatrixXd uniform_rows(Eigen::Index n, Eigen::Index p, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Eigen::MatrixXd X(n, p);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < p; ++j)
            X(i, j) = static_cast<double>(rng() >> 9) / static_cast<double>(1u << 23) * 2.0 - 1.0;
    return X;
}

// A leaf whose model is intercept + slopes·x over every column.
inline std::unique_ptr<korva_free::Node> linear_leaf(int id, double intercept, const Eigen::VectorXd& slopes) {
    auto node = std::make_unique<korva_free::Node>();
    node->betas = Eigen::VectorXd(slopes.size() + 1);
    (*node->betas)(0) = intercept;
    node->betas->tail(slopes.size()) = slopes;
    node->betas_orig = node->betas;
    node->nc_ix = std::vector<int>();
    for (Eigen::Index j = 0; j < slopes.size(); ++j) node->nc_ix->push_back(static_cast<int>(j));
    node->p_true = static_cast<int>(slopes.size());
    node->Fpval = 0.0;
    node->ybar = intercept;
    node->yLB = -kInf;
    node->yUB = kInf;
    node->node_id = id;
    return node;
}

// Every node of the tree by id.
inline korva_free::Node* node_with_id(korva_free::Node& node, std::int64_t id) {
    if (node.node_id == id) return &node;
    for (korva_free::Node* child : {node.left.get(), node.right.get()})
        if (child)
            if (korva_free::Node* found = node_with_id(*child, id)) return found;
    return nullptr;
}

// What growth leaves on each leaf about its training rows: the rows, their count, targets and the
// residual sum of squares of the fits.
inline void attach_leaf_rows(korva_free::KORVAState& s, const Eigen::MatrixXd& X,
                             const std::vector<std::int64_t>& leaf_ids, const Eigen::VectorXd& y,
                             const Eigen::VectorXd& fits) {
    for (std::int64_t id : std::vector<std::int64_t>(leaf_ids.begin(), leaf_ids.end())) {
        korva_free::Node* leaf = node_with_id(*s.root, id);
        if (!leaf || leaf->X_node) continue;
        std::vector<Eigen::Index> rows;
        for (std::size_t i = 0; i < leaf_ids.size(); ++i)
            if (leaf_ids[i] == id) rows.push_back(static_cast<Eigen::Index>(i));
        leaf->X_node = X(rows, Eigen::all);
        leaf->y_leaf = y(rows);
        leaf->n = static_cast<int>(rows.size());
        leaf->row_indices = rows;
        leaf->SSE = (y(rows) - fits(rows)).squaredNorm();
    }
}

// The common fitted state: names, counts, open bounds, and the training table of X with the leaf
// ids, the targets (fits plus a seeded disturbance, unless given) and the fits.
inline void finish_state(Model& m, const Eigen::MatrixXd& X, const std::vector<std::int64_t>& leaf_ids,
                         const Eigen::VectorXd* targets = nullptr) {
    const Eigen::Index p = X.cols();
    auto& s = m.state;
    s.p_root = static_cast<int>(p);
    s.n_root = static_cast<int>(X.rows());
    s.colnamesX = names_of(p);
    s.nameY = "y";
    for (int j = 0; j < static_cast<int>(p); ++j) s.non_categ_cols.push_back(j);
    s.YLB_root = -kInf;
    s.YUB_root = kInf;
    s.YLB_root0 = -kInf;
    s.YUB_root0 = kInf;
    const Eigen::VectorXd fits = korva_free::prediction::predict_encoded_rows(m.settings, s, X);
    Eigen::VectorXd y = fits;
    if (targets) y = *targets;
    else {
        Lcg rng(99);
        for (Eigen::Index i = 0; i < y.size(); ++i) y(i) += 0.3 * rng.uniform();
    }
    std::vector<korva_free::Column> columns{korva_free::Column::integer("Node_ID", leaf_ids)};
    for (Eigen::Index j = 0; j < p; ++j) columns.push_back(korva_free::Column::real("x" + std::to_string(j), X.col(j)));
    columns.push_back(korva_free::Column::real("y", y));
    columns.push_back(korva_free::Column::real("Y_hat", fits));
    s.df_Leaf_X_train_original_Y_Yhat = korva_free::Table(columns);
    attach_leaf_rows(s, X, leaf_ids, y, fits);
    s.Ymin_root = y.minCoeff();
    s.Ymax_root = y.maxCoeff();
}

// A depth-0 model: intercept + slopes·x on the training rows X.
inline Model linear_model(const Eigen::MatrixXd& X, double intercept, const Eigen::VectorXd& slopes) {
    Model m{korva_free::model::settings_from({.max_depth = 0, .scaling = "none"}), {}};
    m.state.root = linear_leaf(1, intercept, slopes);
    m.state.betas_LM = m.state.root->betas;
    m.state.betas_LM_orig = m.state.root->betas_orig;
    for (Eigen::Index j = 0; j < slopes.size(); ++j) m.state.root_nc_ix.push_back(static_cast<int>(j));
    m.state.tree_depth = 0;
    finish_state(m, X, std::vector<std::int64_t>(static_cast<std::size_t>(X.rows()), 1));
    return m;
}

// A depth-1 tree: x0 <= 0 goes to a leaf with the slopes `left`, else to one with the slopes `right`.
inline Model tree_model(const Eigen::MatrixXd& X, const Eigen::VectorXd& left, const Eigen::VectorXd& right,
                        const Eigen::VectorXd* targets = nullptr) {
    Model m{korva_free::model::settings_from({.max_depth = 1, .scaling = "none"}), {}};
    auto root = std::make_unique<korva_free::Node>();
    root->split_type = 2;
    root->feature_index = 0;
    root->threshold = 0.0;
    root->left = linear_leaf(2, 1.0, left);
    root->right = linear_leaf(3, -0.5, right);
    m.state.root = std::move(root);
    m.state.tree_depth = 1;
    std::vector<std::int64_t> ids;
    for (Eigen::Index i = 0; i < X.rows(); ++i) ids.push_back(X(i, 0) <= 0.0 ? 2 : 3);
    finish_state(m, X, ids, targets);
    return m;
}

// A random depth-2 tree (korva_test::RandomTree) over the columns of X with open leaf bounds, each
// leaf then passed to `adjust`; `prepare` completes the state before the training rows are
// predicted for their stored fitted values.
inline Model random_open_tree(korva_free::KORVASettings settings, std::uint32_t seed, const Eigen::MatrixXd& X,
                              const std::function<void(korva_free::Node&)>& adjust,
                              const std::function<void(korva_free::KORVAState&)>& prepare = {}) {
    Model m{std::move(settings), {}};
    m.state.root = RandomTree(X.cols(), seed).build(2);
    const std::function<void(korva_free::Node&)> open = [&](korva_free::Node& n) {
        if (n.left) {
            open(*n.left);
            open(*n.right);
            return;
        }
        n.yLB = -kInf;
        n.yUB = kInf;
        adjust(n);
    };
    open(*m.state.root);
    m.state.tree_depth = 2;
    m.state.p_root = static_cast<int>(X.cols());
    if (prepare) prepare(m.state);
    std::vector<std::int64_t> ids;
    for (Eigen::Index i = 0; i < X.rows(); ++i)
        ids.push_back(korva_free::prediction::find_leaf_node(m.state, Eigen::VectorXd(X.row(i).transpose())).node_id);
    finish_state(m, X, ids);
    return m;
}

}  // namespace korva_test::explain
