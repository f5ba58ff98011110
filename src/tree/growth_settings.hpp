#pragma once
// What tree growth, the leaf models and their bounds read of a model: the options and the root
// statistics, gathered once by the caller (the training driver for the final tree, a cross-validation
// fold for its tree) so that growth never reaches into the model object and never changes it.
#include <Eigen/Core>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/scaler.hpp"
#include "korva_free/value.hpp"
#include "model/option_kinds.hpp"

namespace korva_free::tree {

inline constexpr double kInf = std::numeric_limits<double>::infinity();

// The context of every truncation-constant search and every clipping of fitted values.
struct TruncationContext {
    int min_samples_trunc = 20;  // fewer rows: t* = 999, no search
    bool TS = false;             // time-series mode: its weights and candidate list
    bool notStationary = false;  // with TS: t* = 100 for every leaf with enough rows
    bool truncGlobal = false;    // fitted values also clipped to [YLB_root0, YUB_root0]
    double YLB_root0 = -kInf;    // minimum and maximum of the training target
    double YUB_root0 = kInf;
    double y_LB = -kInf;         // the caller's bounds given to fit
    double y_UB = kInf;
};

// The leaf estimator's options (model_in_leaves, l1_ratio, … as the model stores them).
struct LeafModelSettings {
    model::LeafEstimator model_in_leaves = model::LeafEstimator::sarvo;
    double l1_ratio = 0.99;
    bool relax = true;
    int n_alphas = 50;
    int n_foldsEN = 5;
    Number seEN = 1;
    TextOrNumber gamma = std::string("cv");
    bool TS = false;
    TruncationContext truncation{};
};

// Missing-value filling as the model does it (`fill_NAs`): from `stat_vals`, only when the training
// predictors had missing values, categorical columns left alone.
struct Imputation {
    std::optional<std::vector<int>> catvar{};
    std::vector<int> non_categ_cols{};
    bool has_NAs = false;  // df_NAs is set
    std::optional<Eigen::VectorXd> stat_vals{};
};

struct GrowthSettings {
    int min_samples_split = 6;   // a node splits only with more rows than this
    int max_depth = 2;           // always set before growth runs
    double stoppingR2 = 0.95;
    TruncList trunc_list = std::string("auto");  // the option; each leaf resolves its own copy
    bool MDL_leaves = true;
    AutoOr<Number> EN_tol{};     // a real number, or by node depth
    std::optional<ScalerKind> scaling = ScalerKind::robust;  // none: leaves store no scaler
    int verboseCV = 1;           // split scoring's least-squares notices print when > 0
    double Ymin_root = -kInf;    // training target range: all-constant leaves under truncGlobal
    double Ymax_root = kInf;
    std::vector<std::string> colnamesX{};  // names for the top-correlated feature
    LeafModelSettings leaf{};
    Imputation imputation{};
};

// The settings of growth for the model as it stands (options as stored, fitted root statistics).
// Cross-validation changes `max_depth` (and `leaf.truncation.truncGlobal`) on its own copy.
GrowthSettings growth_settings(const KORVASettings& settings, const KORVAState& state);
TruncationContext truncation_context(const KORVASettings& settings, const KORVAState& state);
LeafModelSettings leaf_model_settings(const KORVASettings& settings, const KORVAState& state);
Imputation imputation(const KORVAState& state);

// The truncation candidates of a leaf: the built-in list for "auto" (time-series list when TS), a
// one-element list for a single number, the caller's list otherwise.
std::vector<double> resolve_trunc_list(const TruncList& option, bool TS);
// The built-in candidates: 3 (100 in time-series mode), -0.01, -0.02, …, -2.
std::vector<double> default_trunc_list(bool TS);

}  // namespace korva_free::tree
