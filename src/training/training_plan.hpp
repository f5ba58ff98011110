#pragma once
// The training plan: cross-validation mode and fold count, candidate depths and their feasibility,
// the time-series stationarity decision, the truncation candidates and the root target statistics.
#include <Eigen/Core>
#include <iosfwd>
#include <optional>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "model/option_kinds.hpp"
#include "training/training_input.hpp"

namespace korva_free::training {

// What the plan hands to the later steps of `fit`.
struct TrainingPlan {
    model::DepthSearch depth_search = model::DepthSearch::progressive;  // the `CV` option read
    Eigen::VectorXd NAs_by_feat;          // missing entries per predictor column
    double NAs = 0;                       // their total
    int n_folds = 0;                      // planned folds; cross-validation runs only above 1
    std::vector<Number> trunc_candidates; // truncation candidates, integers kept apart from reals
    std::vector<double> trunc_list;       // the same as numbers
};

// The planned folds before the cap by n: for a progressive or standard search, the option, or with
// 'auto' 5 when no max_depth is set and 0 otherwise; 0 without a search.
int planned_folds(model::DepthSearch search, const KORVASettings& settings);

// [0, 1, …, maxD] with maxD = max(min(ceil(log2(n / (p + 2))), 4), 0), lowered once by one when
// floor(n / 2^maxD) <= p + 1.
std::vector<int> automatic_depth_list(int n, int p);

// The two depth errors: with more than one fold the deepest candidate, otherwise a positive
// max_depth, must leave floor(n / 2^depth) > p + 1.
void check_depth_feasibility(int n, int p, int n_folds, const std::vector<int>& depth_list,
                             const std::optional<int>& max_depth);

// Both stationarity tests must agree that the series has a unit root.
bool not_stationary(double ADF_pval, double KPSS_pval);

// The candidates of the truncation search: the built-in list for 'auto' (and, in time-series mode with
// a non-stationary target, whatever was configured), a one-element list for a number, the caller's
// list otherwise. The built-in lists hold integers where they are whole (3, 100, -1, -2).
std::vector<Number> truncation_candidates(const TruncList& option, bool TS, bool notStationary);

// The truncation constant t as a number of its own kind: the first candidate equal to it, the
// integers 999, 100 and 0 of the fixed rules, otherwise a real (0.1, half a candidate).
Number truncation_number(double t, const std::vector<Number>& candidates);

// A UserWarning when the caller's bounds exclude every training target (y_LB above the largest or
// y_UB below the smallest): the predictions then follow the rule for crossed bounds, not the data.
void warn_if_bounds_exclude_targets(const Eigen::VectorXd& Y, double y_LB, double y_UB);

// Runs the plan on the checked data and writes what it settles: on the settings `depth_list`,
// `max_depth`, `scaling`, `n_folds` and `min_samples_split`; on the state the stationarity flag, the
// root target statistics and bounds, `trunc` and `colnamesX`. Prints the time-series lines and the
// single-candidate notice to `out`. ValueError naming the option for a negative max_depth, a depth_list entry
// below 0, an n_folds the cross-validation mode reads that is below 1 or above the rows, and a
// trunc_list that is an unknown text, an empty list or holds a value that is not a finite number;
// ValueError "CV must be one of {Pro, standard, none}" for any other mode, before any of these.
TrainingPlan settle_training_plan(KORVASettings& settings, KORVAState& state, const TrainingData& data,
                                  std::ostream& out);

}  // namespace korva_free::training
