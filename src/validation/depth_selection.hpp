#pragma once
// Depth selection by cross-validation: standard k-fold or progressive cross-validation over the
// candidate depths. It reads the model as it stands and returns its outcome (the chosen depth, the
// tables and figures it produced, the options it switched); the training driver applies it, so
// nothing changes the model while the folds run and a failure leaves the model as it was.
#include <Eigen/Core>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "tree/sorted_index.hpp"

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

// Chooses the depth for `settings.CV` ("pro" or "standard") on the working matrix `dataset`
// (encoded predictors with missing values, target last), whose sort orders `sorted_ix_dict` holds,
// with the truncation candidates `trunc_list`.
// `settings.depth_list` holds the candidates in ascending order (as fit settles them); the settings
// and the state are those of fit before the final model. The solvers' convergence warnings are
// silenced while it runs. Errors of the folds (for instance "Constant y vector") propagate. The loops'
// lines, progress bar and the fold trees' notices are written to `out` as they come.
DepthChoice choose_depth(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& dataset,
                         const tree::SortedIndex& sorted_ix_dict, const std::vector<double>& trunc_list,
                         std::ostream& out);

// Writes the chosen depth into `max_depth`, the switched options into the settings and every
// produced table and figure (with R2_CV_Avg) into the state; what was not produced keeps its value.
void apply_depth_choice(const DepthChoice& choice, KORVASettings& settings, KORVAState& state);

}  // namespace korva_free::validation
