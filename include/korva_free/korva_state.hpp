#pragma once
// Everything the model owns besides its settings: the initial state and the fitted state that `fit`
// and the depth selection write. `KORVARegressor` holds it as public attributes.
#include <Eigen/Core>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/node.hpp"
#include "korva_free/table.hpp"
#include "korva_free/target_encoder.hpp"
#include "korva_free/value.hpp"

namespace korva_free {

struct KORVAState {
    // --- initial state ---
    int seed = 123;
    std::unique_ptr<Node> root;
    std::optional<double> YLB_root;
    std::optional<double> YUB_root;
    std::optional<std::vector<std::string>> colnamesX;
    std::optional<std::string> nameY;
    std::optional<Eigen::VectorXd> stat_vals;
    std::optional<std::vector<int>> catvar;
    std::map<int, ValueDict> summary;
    Number trunc = 3;
    std::optional<double> R2_CV_Avg;
    std::string version = "3.1.3";
    bool n_cal_warned = false;
    bool radius_message_shown = false;

    // --- fitted state read by data preparation ---
    std::vector<int> non_categ_cols;                       // ascending non-categorical positions
    std::optional<Table> df_NAs;                           // missing counts per predictor, or none
    std::optional<TargetEncoderWrapper> fitted_encoder;    // only with categorical predictors
    std::optional<Table> df_Leaf_X_train_original_Y_Yhat;  // training rows with leaf ids and fits
};

}  // namespace korva_free
