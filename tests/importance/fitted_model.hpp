#pragma once
// Hand-built fitted models for the importance call: the state it reads (training table with leaf
// ids, predictors, target and fits; names; depth) around a single root linear model f = b0 + X·β
// (depth 0, unscaled) or a hand-built tree, with the settings their prediction needs.
#include <Eigen/Core>
#include <memory>
#include <string>
#include <vector>

#include "korva_free/korva_regressor.hpp"
#include "prediction/batch_prediction.hpp"
#include "prediction/tree_fixture.hpp"

namespace korva_test {

inline std::vector<std::string> default_names(Eigen::Index p) {
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    return names;
}

// The training table and names; the fits column holds the model's own predictions once it can predict.
inline void set_training_data(korva_free::KORVAState& state, const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                              const std::vector<std::string>& names) {
    using korva_free::Column;
    std::vector<Column> columns{Column::integer("Node_ID", std::vector<std::int64_t>(static_cast<std::size_t>(y.size()), 1))};
    for (Eigen::Index j = 0; j < X.cols(); ++j)
        columns.push_back(Column::real(names[static_cast<std::size_t>(j)], Eigen::VectorXd(X.col(j))));
    columns.push_back(Column::real("y", y));
    columns.push_back(Column::real("y_hat", Eigen::VectorXd::Zero(y.size())));
    state.df_Leaf_X_train_original_Y_Yhat = korva_free::Table(columns);
    state.colnamesX = names;
    state.nameY = "y";
    state.p_root = static_cast<int>(X.cols());
    state.n_root = static_cast<int>(X.rows());
    state.non_categ_cols.clear();
    for (Eigen::Index j = 0; j < X.cols(); ++j) state.non_categ_cols.push_back(static_cast<int>(j));
}

// A depth-0 model predicting b0 + X·β without scaling or bounds.
inline void make_linear(korva_free::KORVARegressor& model, const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                        double b0, const Eigen::VectorXd& beta, std::vector<std::string> names = {}) {
    if (names.empty()) names = default_names(X.cols());
    static_cast<korva_free::KORVASettings&>(model) = settings({.max_depth = 0, .scaling = "none"});
    korva_free::KORVAState& state = model;
    state = state_with(leaf({.betas = {b0}}), static_cast<int>(X.cols()));
    set_training_data(state, X, y, names);
    Eigen::VectorXd betas(beta.size() + 1);
    betas << b0, beta;
    state.betas_LM = betas;
    state.root_nc_ix.clear();
    for (Eigen::Index j = 0; j < X.cols(); ++j) state.root_nc_ix.push_back(static_cast<int>(j));
    state.YLB_root = -kInf;
    state.YUB_root = kInf;
    state.tree_depth = 0;
}

// A tree of the given depth around `root` (unscaled leaves).
inline void make_tree(korva_free::KORVARegressor& model, const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                      std::unique_ptr<korva_free::Node> root, int depth, std::vector<std::string> names = {}) {
    if (names.empty()) names = default_names(X.cols());
    static_cast<korva_free::KORVASettings&>(model) = settings({.max_depth = depth, .scaling = "none"});
    korva_free::KORVAState& state = model;
    state = state_with(std::move(root), static_cast<int>(X.cols()));
    set_training_data(state, X, y, names);
    state.tree_depth = depth;
}

// The depth-2 tree of tools/reference/ale_cases.py:
// x0 <= 0.1 ? (x2 <= -0.3 ? 1 + 2 x1 : -0.5 + 0.7 x0 - 1.5 x2) : 3 - x1 + 0.25 x2.
inline std::unique_ptr<korva_free::Node> reference_tree() {
    return split(1, 2, 0, 0.1,
                 split(2, 2, 2, -0.3, leaf({.id = 3, .betas = {1.0, 2.0}, .nc_ix = {1}, .p_true = 1, .Fpval = 0.0}),
                       leaf({.id = 4, .betas = {-0.5, 0.7, -1.5}, .nc_ix = {0, 2}, .p_true = 2, .Fpval = 0.0})),
                 leaf({.id = 5, .betas = {3.0, -1.0, 0.25}, .nc_ix = {1, 2}, .p_true = 2, .Fpval = 0.0}));
}

}  // namespace korva_test
