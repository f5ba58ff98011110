#pragma once
// The outcome of depth selection: the chosen depth, the cross-validated R² the training report shows,
// the tables and figures the folds produced and the options they switched for the final model.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

namespace korva_free::validation {

// What the training report shows of the chosen depth.
struct CrossValidatedR2 {
    double R2_CV_Avg = 0;         // the cross-validated R² (weighted by fold size in time-series mode)
    std::vector<double> fold_R2;  // the present per-fold R² of the chosen depth
    std::string n_text;           // the sample size printed beside it
};

struct DepthChoice {
    int depth = 0;                       // the chosen entry of depth_list (0 when nothing could be scored)
    std::optional<CrossValidatedR2> R2{};  // none when no cross-validated R² was produced

    // Fitted state produced by this cross-validation, as KORVAState names it; empty: not produced.
    std::optional<double> CV_tot_minutes{};
    std::optional<int> n_root_cv_avg{};
    std::optional<std::vector<int>> n_in_folds{};  // time-series mode only
    std::optional<Eigen::MatrixXd> regCV_R2_results{};
    std::optional<Eigen::VectorXd> CV_mean_scores{};
    std::optional<Eigen::VectorXd> CV_SE_mean_scores{};
    std::optional<Eigen::MatrixXd> ProCV_R2_results{};
    std::optional<Eigen::MatrixXd> ProCV_R2_results_GT{};
    std::optional<Eigen::MatrixXd> ProCV_R2_results_both{};
    std::optional<Eigen::MatrixXd> ProCV_R2_results_psi01{};
    std::optional<Eigen::VectorXd> ProCV_R2_Final_results_byFold{};
    std::optional<std::vector<int>> depth_list_tested{};

    // Options switched for the final model.
    std::optional<bool> truncGlobal{};     // true when global truncation won
    std::optional<double> psi{};           // 0.1 when leaf-mean averaging won
    std::optional<std::string> scaling{};  // "none" once a non-stationary series was modelled unscaled
};

}  // namespace korva_free::validation
