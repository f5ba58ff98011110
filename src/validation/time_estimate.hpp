#pragma once
// The estimate of the rest of training after cross-validation: the measured cross-validation time
// scaled by a work model of tree growth (split work proportional to rows, depth and predictors; leaf
// work from a table of cost multipliers of the default leaf model, interpolated over its Delaunay
// triangles and blended with a nearest-neighbour and linear fit outside their hull).
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "validation/depth_choice.hpp"

namespace korva_free::validation {

// The 20 benchmark rows (n, p, C): the cost multiplier C of one leaf model with n rows and p predictors.
Eigen::MatrixXd benchmarks();

// C at (n_current, p_current): linear on the triangles of the points (n, p) in raw units; outside
// their hull a quarter of the nearest row's C plus three quarters of a linear fit in n, n / p and p.
double get_sarvo_multiplier(double n_current, double p_current, const Eigen::MatrixXd& benchmarks);

// The leaf cost of an average leaf of `n_leaf_avg` rows: the multiplier moved a third of the way
// towards 228 below 160 rows and towards 67 above 930 rows, then kept within [30, 7000].
double leaf_cost_multiplier(double n_leaf_avg, int p_root);

// The share of numeric predictors: 1 without categorical ones, else at least half a predictor's worth.
double prop_numeric_vars(int p_root, const std::optional<std::vector<int>>& catvar);

// Minutes that growing the final tree at `settings.max_depth` is expected to take, from the time and
// per-depth evaluation counts of the cross-validation in `choice`. None when that cross-validation
// produced no table to count (one candidate depth, or a progressive run that fell back to standard
// folds) or when the work model would divide by zero.
std::optional<double> expected_minutes(const KORVASettings& settings, const KORVAState& state,
                                       const DepthChoice& choice, double C_sarvo);

// The lines that follow a cross-validated choice of depth (verboseCV > 0): the chosen depth, the model
// about to be trained and, when it can be made, the time estimate in whole units. `settings` holds
// the chosen depth.
std::string depth_choice_report(const KORVASettings& settings, const KORVAState& state, const DepthChoice& choice);

}  // namespace korva_free::validation
