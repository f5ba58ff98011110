#pragma once
// Everything the model owns besides its settings: the initial state and the fitted state that `fit`
// and the depth selection write. `KORVARegressor` holds it as public attributes.
#include <Eigen/Core>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/node.hpp"
#include "korva_free/scaler.hpp"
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

    // --- training entry and plan (every fit) ---
    int p_root = 0;                              // predictors after the input checks
    int n_root = 0;                              // rows after the input checks
    std::vector<Eigen::Index> row_indices;       // 0 … n_root − 1
    double y_LB = -std::numeric_limits<double>::infinity();  // caller's bounds on every prediction
    double y_UB = std::numeric_limits<double>::infinity();
    bool check_data = true;                      // fit's data checks ran: predict reads text cells as they did
    std::optional<bool> notStationary;           // time-series mode only: the target is not stationary
    std::optional<double> sigma_YL_root;         // training target: spread below / above its median,
    std::optional<double> sigma_YH_root;         // its minimum and maximum
    std::optional<double> Ymin_root;
    std::optional<double> Ymax_root;
    std::optional<double> YLB_root0;             // minimum and maximum of the training target
    std::optional<double> YUB_root0;

    // --- root data preparation (every fit) ---
    std::vector<int> root_nc_ix;                 // non-constant columns of the filled root predictors
    std::optional<Eigen::MatrixXd> X_root_scaled;  // filled root predictors, scaled
    std::optional<Scaler> scaler_root;           // none when scaling is "none"

    // --- the single root linear model (depth-0 roads only) ---
    std::optional<bool> keepEN_root;
    std::optional<Eigen::VectorXd> betas_LM;       // scaled units, intercept then one slope per column
    std::optional<Eigen::VectorXd> betas_LM_orig;  // the same in the predictors' units
    std::optional<double> SSE_LM;
    std::optional<Eigen::VectorXd> Y_hat_LM;       // clipped fitted values, training row order

    // --- the grown tree ---
    // Per predictor, the ascending order of its column in the matrix the tree is grown on (NaN last).
    std::vector<std::vector<Eigen::Index>> sorted_ix_dict;

    // --- depth selection by cross-validation (kept by a later fit that runs none) ---
    // R² tables are folds × candidate depths (column j: the j-th entry of the depth list), NaN where a
    // cell was not scored; the per-depth vectors follow the same columns.
    std::optional<int> n_root_cv_avg;                    // mean training-fold size, rounded
    std::optional<std::vector<int>> n_in_folds;          // training-fold sizes (time-series mode only)
    std::optional<double> CV_tot_minutes;                // wall-clock minutes of the last cross-validation
    std::optional<Eigen::MatrixXd> regCV_R2_results;     // standard cross-validation
    std::optional<Eigen::VectorXd> CV_mean_scores;       // its mean error ratio per depth
    std::optional<Eigen::VectorXd> CV_SE_mean_scores;    // and the standard error of that mean
    std::optional<Eigen::MatrixXd> ProCV_R2_results;     // progressive: basic, global truncation,
    std::optional<Eigen::MatrixXd> ProCV_R2_results_GT;  // both options, leaf-mean averaging
    std::optional<Eigen::MatrixXd> ProCV_R2_results_both;
    std::optional<Eigen::MatrixXd> ProCV_R2_results_psi01;
    std::optional<Eigen::VectorXd> ProCV_R2_Final_results_byFold;  // per fold, the chosen depth and option
    std::optional<std::vector<int>> depth_list_tested;   // the depths progressive cross-validation was given

    // --- closing state of fit ---
    std::optional<double> modelR2;               // in-sample R² of predict on the training rows
    std::vector<double> OOD_prob_vector;         // replaced by every prediction of a table
    int num_nodes = 0;
    int num_leaves = 0;
    int num_coefs_total = 0;
    std::vector<int> leafIDs;                    // terminal node ids, left to right
    std::optional<int> tree_depth;               // realised depth; 0 for a single root model
    std::optional<Table> df_Leaf_X_train_original_Y_Yhat;  // training rows with leaf ids and fits

    // --- left by importance ---
    std::optional<Eigen::VectorXd> feature_colors;    // signed direction per predictor, last call
    std::optional<Eigen::MatrixXd> importance_local;  // rows × used predictors, last direct or systemic call

    // --- explanations ---
    std::optional<std::string> SHAP_table;       // the last one-row table of Shapley values, as aligned text
};

}  // namespace korva_free
