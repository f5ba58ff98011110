/*
 * Simplifies a fitted leaf model by dropping its weakest slope, refitting the rest and repeating
 * while the description length does not rise. During the loop the coefficients sit in a compact
 * vector with one slope per active column, and at the end they are spread back to full length and
 * unscaled. Each candidate is built apart from the current state, so a rejected one changes
 * nothing.
 */
#include "tree/mdl_pruning.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <string>
#include <utility>

#include "korva_free/errors.hpp"
#include "korva_free/turbosolve.hpp"
#include "model/scaling.hpp"
#include "model/shared_routines.hpp"

namespace korva_free::tree {

namespace {

// Keeps the logarithm finite when a model fits perfectly and its SSE is 0.
constexpr double kSSEFloor = 1e-12;

// Runs before any indexing, because the selected positions are later used directly as offsets into
// the coefficients and columns.
void check_inputs(const std::vector<int>& cols_ix, const Eigen::VectorXd& leaf_betas, const Eigen::VectorXd& leaf_Y_hat,
                  const Eigen::MatrixXd& leaf_X, const Eigen::VectorXd& leaf_y) {
    const Eigen::Index n = leaf_X.rows(), p = leaf_X.cols();
    if (leaf_y.size() != n || leaf_Y_hat.size() != n)
        throw ValueError("MDL_coef_pruning: leaf_X has " + std::to_string(n) + " rows but leaf_y has " +
                         std::to_string(leaf_y.size()) + " values and leaf_Y_hat " +
                         std::to_string(leaf_Y_hat.size()));
    if (leaf_betas.size() != p + 1)
        throw ValueError("MDL_coef_pruning: " + std::to_string(leaf_betas.size()) + " coefficients for " +
                         std::to_string(p) + " columns");
    for (int j : cols_ix)
        if (j < 0 || j >= p)
            throw ValueError("MDL_coef_pruning: selected column " + std::to_string(j) + " is out of range for " +
                             std::to_string(p) + " columns");
}

std::optional<double> regression_sum(const std::optional<double>& SST, double SSE) {
    return SST ? std::optional<double>(*SST - SSE) : std::nullopt;
}

}  // namespace

// `k` includes the intercept, so it is at least 1 here and ln(k) is never negative. For n = 100
// and SSE = 100 the first term is 0; k = 3 costs 5.4 + 0.22 = 5.62 and k = 2 costs 3.6 + 0.14 =
// 3.74. Dropping that slope therefore pays as long as the SSE stays below about 101.9.
double description_length(Eigen::Index n, Eigen::Index k, double SSE) {
    const double rows = static_cast<double>(n);
    const double root = std::sqrt(rows);
    const double w_lin = (root - 1.0) / root;
    const double w_log = 1.0 / root;
    const double kk = static_cast<double>(k);
    const double complexity_tax = 2.0 * kk * w_lin + 2.0 * std::log(kk) * w_log;
    return rows * std::log(std::max(SSE, kSSEFloor) / rows) + complexity_tax;
}

PruningCandidate drop_weakest_slope(const TruncationContext& context, const std::vector<int>& active,
                                    const Eigen::VectorXd& current_betas, const Eigen::MatrixXd& leaf_X,
                                    const Eigen::VectorXd& leaf_y, const std::vector<double>& trunc_list,
                                    const LeafSigmas& sigmas) {
    assert(active.size() >= 2 && current_betas.size() == static_cast<Eigen::Index>(active.size()) + 1);
    // Entry k of `active` has its slope at k + 1, so the intercept never competes. With active {1,
    // 4, 6} and betas {5, 0.8, -0.1, 0.3} column 4 goes and {1, 6} remains.
    std::size_t weakest = 0;
    for (std::size_t k = 1; k < active.size(); ++k)
        if (std::abs(current_betas[static_cast<Eigen::Index>(k) + 1]) <
            std::abs(current_betas[static_cast<Eigen::Index>(weakest) + 1]))
            weakest = k;

    PruningCandidate c;
    c.indices.reserve(active.size() - 1);
    for (std::size_t k = 0; k < active.size(); ++k)
        if (k != weakest) c.indices.push_back(active[k]);
    const Eigen::MatrixXd X = leaf_X(Eigen::all, c.indices);
    // The refit changes the surviving slopes, so the next round ranks them by their new sizes. The
    // error is measured below on the clipped values instead.
    c.betas = turbosolve(X, leaf_y, {.SSE = false}).betas;
    c.Y_hat = get_Y_hat_star(context, c.betas, X, trunc_list, sigmas, leaf_y);
    c.SSE = model::SSE(leaf_y, c.Y_hat);
    c.criterion = description_length(leaf_X.rows(), static_cast<Eigen::Index>(c.indices.size()) + 1, c.SSE);
    return c;
}

MDLPruningResult MDL_coef_pruning(const TruncationContext& context, const std::vector<int>& cols_ix,
                                  const Eigen::VectorXd& leaf_betas, const Eigen::VectorXd& leaf_betas_orig,
                                  const Eigen::VectorXd& leaf_Y_hat, double leaf_SSE, const Eigen::MatrixXd& leaf_X,
                                  const Eigen::VectorXd& leaf_y, const std::vector<double>& trunc_list,
                                  const LeafSigmas& sigmas, const std::optional<Scaler>& scaler,
                                  const std::optional<std::vector<int>>& leaf_non_constant_ix,
                                  std::optional<double> SST) {
    check_inputs(cols_ix, leaf_betas, leaf_Y_hat, leaf_X, leaf_y);
    // With no slope selected there is nothing to drop, and the criterion is not evaluated.
    if (cols_ix.empty()) return {leaf_betas, leaf_betas_orig, 0, leaf_Y_hat, leaf_SSE, regression_sum(SST, leaf_SSE)};

    const Eigen::Index n = leaf_X.rows(), p = leaf_X.cols();
    std::vector<int> active = cols_ix;
    // Gathers the active coefficients: active {1, 4} and leaf_betas {5, 0, 2, 0, 0, 3} give {5, 2,
    // 3}.
    Eigen::VectorXd current_betas(static_cast<Eigen::Index>(active.size()) + 1);
    current_betas[0] = leaf_betas[0];
    for (std::size_t k = 0; k < active.size(); ++k)
        current_betas[static_cast<Eigen::Index>(k) + 1] = leaf_betas[active[k] + 1];
    double current_criterion = description_length(n, static_cast<Eigen::Index>(active.size()) + 1, leaf_SSE);
    Eigen::VectorXd Y_hat = leaf_Y_hat;
    double SSE = leaf_SSE;

    while (active.size() > 1) {
        PruningCandidate candidate = drop_weakest_slope(context, active, current_betas, leaf_X, leaf_y, trunc_list, sigmas);
        // Written as a negation so that a NaN criterion also ends the loop. The search stops at
        // the first rise and does not test whether dropping still more slopes would pay off.
        if (!(candidate.criterion <= current_criterion)) break;  // ties keep the smaller model
        // All five values are replaced together, so they keep describing one and the same model.
        active = std::move(candidate.indices);
        current_betas = std::move(candidate.betas);
        current_criterion = candidate.criterion;
        Y_hat = std::move(candidate.Y_hat);
        SSE = candidate.SSE;
    }

    // Starting from zeros is what sets the dropped and unselected slopes to exactly 0.
    Eigen::VectorXd betas = Eigen::VectorXd::Zero(p + 1);
    betas[0] = current_betas[0];
    for (std::size_t k = 0; k < active.size(); ++k) betas[active[k] + 1] = current_betas[static_cast<Eigen::Index>(k) + 1];
    // Must come before the return, which moves `betas` away.
    Eigen::VectorXd betas_orig = model::unscale_betas(betas[0], betas.tail(p), p, scaler, leaf_non_constant_ix);
    return {std::move(betas), std::move(betas_orig), static_cast<int>(active.size()), std::move(Y_hat), SSE,
            regression_sum(SST, SSE)};
}

}  // namespace korva_free::tree
