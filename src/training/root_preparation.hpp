#pragma once
// Root data preparation: the categorical and missing-value reports, the target encoding of
// categorical columns into the working matrix, the imputation statistics, the filled root matrix and
// its non-constant columns, the scaling decision and the root scaler.
#include <Eigen/Core>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/scaler.hpp"
#include "korva_free/table.hpp"
#include "training/training_input.hpp"
#include "training/training_plan.hpp"

namespace korva_free::training {

// What every later step of `fit` works on. The filled predictors scaled are the state's
// `X_root_scaled`, kept there alone; the filled predictors themselves only a depth-0 model reads
// again, and it fills them anew (root_predictors_filled) rather than have the whole fit hold them.
struct RootData {
    Eigen::MatrixXd dataset;       // encoded predictors (missing values kept), target last
    std::optional<Scaler> scaler;  // none for scaling "none"
};

// The lines naming the declared categorical predictors: each name for fewer than 6, the positions for
// 6 to 10, the count from 11 on.
std::string categorical_report(const std::vector<std::string>& cat_cols, const std::vector<int>& catvar);

// "# missing" and "% missing" (count / n · 100, two decimals) per predictor, indexed by its name.
Table missing_value_table(const std::vector<std::string>& colnamesX, const Eigen::VectorXd& NAs_by_feat, int n);

// The caution line, the indented table, the note and the lines on categorical and numeric columns.
std::string missing_value_report(const Table& df_NAs, const TrainingPlan& plan, int n, int p,
                                 const std::optional<std::vector<int>>& catvar, const std::string& NA_method);

// The predictor block of `root.dataset` with its missing values filled from the imputation statistics
// on the state (`X_noNAs_LM`).
Eigen::MatrixXd root_predictors_filled(const KORVAState& state, const RootData& root);

// Runs the preparation, writing its reports to `out`, and writes `df_NAs`, `fitted_encoder`, `stat_vals`,
// `root_nc_ix`, `X_root_scaled` and `scaler_root` on the state and, when the data call for it,
// `scaling` = "stds" on the settings.
RootData prepare_root_data(KORVASettings& settings, KORVAState& state, const TrainingData& data,
                           const TrainingPlan& plan, std::ostream& out);

}  // namespace korva_free::training
