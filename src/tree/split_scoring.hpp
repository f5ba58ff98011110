#pragma once
// Scoring of one candidate split: the node and both sides fitted by least squares (turbosolve with an
// intercept and its automatic ridge) on the node's non-constant filled columns, fitted values clipped
// to the training target's range, and the reduction of the residual sum of squares from the node to
// its two sides, with each side's R².
#include <Eigen/Core>
#include <iosfwd>
#include <vector>

#include "tree/growth_settings.hpp"

namespace korva_free::tree {

// What scoring reads of the model.
struct ScoringSettings {
    Imputation imputation{};   // missing values are filled before fitting
    int verboseCV = 1;         // turbosolve writes its solver notices when > 0
    double YLB_root0 = -kInf;  // fitted values are clipped to the training target's range
    double YUB_root0 = kInf;
};

ScoringSettings scoring_settings(const GrowthSettings& settings);

struct BlockFit {
    Eigen::VectorXd fitted;  // clipped fitted values, one per row of the block
    Eigen::VectorXd betas;   // intercept first, then one slope per column of nc_ix; [mean] for a mean fit
};

struct Reduction {
    double SSE_red = 0.0;
    double R2_left = 0.0;
    double R2_right = 0.0;
};

struct SplitScore {
    Eigen::VectorXd betas;  // the node's own coefficients
    double SSE_red = 0.0;
    double R2_left = 0.0;
    double R2_right = 0.0;
};

// The predictor columns (all but the last) of a `dataset` block, missing values filled.
Eigen::MatrixXd filled_predictors(const ScoringSettings& settings, const Eigen::MatrixXd& dataset);

// Least squares of `y_block` on the columns `nc_ix` (the node's non-constant columns) of `X_block`,
// fitted values clipped; the block mean for every row when the block has at most one row or nc_ix is
// empty. turbosolve's notices go to `notices`.
BlockFit process_node(const ScoringSettings& settings, const std::vector<Eigen::Index>& nc_ix,
                      const Eigen::MatrixXd& X_block, const Eigen::VectorXd& y_block, std::ostream& notices);

// Total sum of squares Σ(y − ȳ)², floored at 1e-09 when not positive or when y has at most one entry.
// The deviations are formed before they are squared, so that a target far from zero keeps its digits.
double fast_sst(const Eigen::Ref<const Eigen::VectorXd>& y);

Reduction SSE_reduction(const Eigen::VectorXd& y_parent, const Eigen::VectorXd& yhat_parent,
                        const Eigen::VectorXd& y_l_child, const Eigen::VectorXd& yhat_l_child,
                        const Eigen::VectorXd& y_r_child, const Eigen::VectorXd& yhat_r_child);

// Scores the split of `dataset` into `dataset_left` and `dataset_right` (same layout, target last);
// the three fits' notices go to `notices`.
SplitScore SSE_reduction_wrapper(const ScoringSettings& settings, const Eigen::MatrixXd& dataset,
                                 const Eigen::MatrixXd& dataset_left, const Eigen::MatrixXd& dataset_right,
                                 std::ostream& notices);

}  // namespace korva_free::tree
