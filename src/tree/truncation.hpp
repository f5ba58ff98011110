#pragma once
// Prediction bounds of a leaf: its target range widened on each side by t* one-sided spreads. t* is
// chosen from a candidate list by the clipped SSE of the leaf model's fitted values, each candidate's
// SSE weighted up by its position so that the first candidate wins unless another clips clearly
// better. The same rules give the clipped fitted values of every refit during pruning.
#include <Eigen/Core>
#include <cstddef>
#include <vector>

#include "tree/growth_settings.hpp"

namespace korva_free::tree {

// One-sided spreads and range of a node's targets.
struct LeafSigmas {
    double sigma_YL = 0;  // spread below the median
    double sigma_YH = 0;  // spread at or above the median
    double Ymin = 0;
    double Ymax = 0;
};

// Spreads of Y (a node's targets, no missing value): with fewer than 4 distinct values both are the
// population standard deviation; otherwise the sample standard deviations of the values below and at
// or above the median, or of all of Y when either half holds at most one value. ValueError when Y is
// empty.
LeafSigmas get_leaf_sigmas(const Eigen::Ref<const Eigen::VectorXd>& Y);

// Weight of candidate `i` in the truncation search: 1 for the first, then 1.02, 1.0201, 1.0202, …
// (time-series mode: 1.03, 1.031, 1.032, …).
double penalty_coef(std::size_t i, bool TS);

// The truncation constant t* of a leaf whose model selected `num_selected` slopes, from its targets Y
// and unclipped fitted values Y_hat: 999 with fewer rows than min_samples_trunc, 100 for a
// non-stationary time series, 0.1 without a selected slope or candidate, the only candidate, else the
// first candidate of smallest weighted clipped SSE (a candidate whose bounds do not leave room, LB ≥ UB,
// scores +inf; when all do, the first candidate).
double truncation_constant(const TruncationContext& context, const std::vector<double>& trunc_list,
                           std::size_t num_selected, const LeafSigmas& sigmas, const Eigen::Ref<const Eigen::VectorXd>& Y,
                           const Eigen::Ref<const Eigen::VectorXd>& Y_hat);

// The stored bounds of a leaf for a chosen t*, with the caller's bounds y_LB/y_UB applied.
struct LeafBounds {
    double yLB = 0;
    double yUB = 0;
    double t_star = 0;  // t* after the fallback
};
// When the bounds cross (yLB ≥ yUB), t* falls back to half the smallest positive candidate (when there
// is one) and the bounds are recomputed once; bounds that still cross stay crossed.
LeafBounds leaf_bounds(double t_star, const std::vector<double>& trunc_list, const LeafSigmas& sigmas, double y_LB,
                       double y_UB);

// The interval fitted values are clipped to: the leaf bounds with the caller's bounds and, under
// global truncation, the training target's range.
struct EffectiveBounds {
    double LB = 0;
    double UB = 0;
};
EffectiveBounds effective_bounds(const TruncationContext& context, double leaf_yLB, double leaf_yUB);

// min(max(v, LB), UB): crossed bounds give UB, NaN stays NaN.
inline double clip_value(double v, const EffectiveBounds& bounds) {
    if (v != v) return v;
    const double raised = v < bounds.LB ? bounds.LB : v;
    return raised > bounds.UB ? bounds.UB : raised;
}
// Every value of `values` clipped in place (the caller's own scratch vector).
void clip_in_place(Eigen::Ref<Eigen::VectorXd> values, const EffectiveBounds& bounds);

// Ascending positions of the selected slopes: |slope_j| > 1e-09 · the largest absolute slope (none
// when every slope is 0 or there is none).
std::vector<int> selected_slopes(const Eigen::Ref<const Eigen::VectorXd>& slopes);

// The clipped fitted values of `betas` (intercept, then one slope per column of X) on X, with a t*
// chosen afresh for them and the bounds that follow from it.
Eigen::VectorXd get_Y_hat_star(const TruncationContext& context, const Eigen::Ref<const Eigen::VectorXd>& betas,
                               const Eigen::Ref<const Eigen::MatrixXd>& X, const std::vector<double>& trunc_list,
                               const LeafSigmas& sigmas, const Eigen::Ref<const Eigen::VectorXd>& Y);

}  // namespace korva_free::tree
