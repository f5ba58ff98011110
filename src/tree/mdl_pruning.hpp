#pragma once
// Description-length pruning of a leaf model: backward elimination of the weakest selected slope, with
// a least-squares refit of the rest and fresh truncation of its fitted values, while the criterion
//   C(k, SSE) = n·ln(max(SSE, 1e-12)/n) + 2·k·(√n − 1)/√n + 2·ln(k)/√n   (k coefficients)
// does not increase. A sample-size-weighted information criterion: between AIC and a log penalty.
#include <Eigen/Core>
#include <optional>
#include <vector>

#include "korva_free/mdl_pruning.hpp"
#include "korva_free/scaler.hpp"
#include "tree/growth_settings.hpp"
#include "tree/truncation.hpp"

namespace korva_free::tree {

// C(k, SSE) for n rows.
double description_length(Eigen::Index n, Eigen::Index k, double SSE);

// The model one backward step leads to: the active slopes without the weakest (smallest magnitude in
// `current_betas`, the first on ties), refitted by least squares and truncated afresh.
struct PruningCandidate {
    std::vector<int> indices{};  // active positions among the columns of leaf_X, ascending
    Eigen::VectorXd betas{};     // intercept, then one slope per entry of `indices`
    Eigen::VectorXd Y_hat{};     // clipped fitted values
    double SSE = 0;
    double criterion = 0;       // description_length(n, indices.size() + 1, SSE)
};
// `active` needs at least two positions; `current_betas` holds the intercept and one slope per
// active position.
PruningCandidate drop_weakest_slope(const TruncationContext& context, const std::vector<int>& active,
                                    const Eigen::VectorXd& current_betas, const Eigen::MatrixXd& leaf_X,
                                    const Eigen::VectorXd& leaf_y, const std::vector<double>& trunc_list,
                                    const LeafSigmas& sigmas);

// Prunes the leaf model (`cols_ix`, `leaf_betas`, `leaf_betas_orig`, `leaf_Y_hat`, `leaf_SSE` from
// its fit on the scaled n × p matrix `leaf_X`) and returns the six results. Without a selected slope
// the inputs come back as they are; otherwise the slopes outside the final active set are exactly 0,
// the unscaled coefficients are recomputed (`scaler`, `leaf_non_constant_ix` as for the leaf model),
// and the last active slope is never dropped. SSR = SST − SSE when SST is given. ValueError when the
// lengths of the inputs disagree with leaf_X or a selected position is out of range.
MDLPruningResult MDL_coef_pruning(const TruncationContext& context, const std::vector<int>& cols_ix,
                                  const Eigen::VectorXd& leaf_betas, const Eigen::VectorXd& leaf_betas_orig,
                                  const Eigen::VectorXd& leaf_Y_hat, double leaf_SSE, const Eigen::MatrixXd& leaf_X,
                                  const Eigen::VectorXd& leaf_y, const std::vector<double>& trunc_list,
                                  const LeafSigmas& sigmas, const std::optional<Scaler>& scaler,
                                  const std::optional<std::vector<int>>& leaf_non_constant_ix = std::nullopt,
                                  std::optional<double> SST = std::nullopt);

}  // namespace korva_free::tree
