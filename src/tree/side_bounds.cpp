#include "tree/side_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/linalg/symmetric_kernels.hpp"

namespace korva_free::tree {

void RunBounds::start(const CheckpointFit& fit, ClipReference& clip, double node_ridge, double lower, double upper) {
    fit_ = &fit;
    clip_ = &clip;
    q_ = fit.beta.size();
    node_ridge_ = std::max(node_ridge, fit.ridge);
    lower_ = lower, upper_ = upper;
    D_ = 0.0, Dc_ = 0.0, g0_ = 0.0;
    beta_norm2_ = fit.beta.squaredNorm();
    root_offset_ = std::sqrt(fit.clip_offset);
    least_diagonal_ = q_ > 0 ? fit.diagonal.minCoeff() : 1.0;
    g_.setZero(q_);
    inv_diagonal_ = fit.diagonal.cwiseInverse();
    beta_abs_ = fit.beta.cwiseAbs();
}

void RunBounds::add(const double* row, double t, Eigen::Index position, const ClipReference::Placement& placed) {
    const double r = row[q_] - t;
    D_ += r * r;
    g0_ += r;
    linalg::add_scaled_centred(r, row, fit_->mean_z.data(), g_.data(), q_);
    const double e = row[q_] - std::min(std::max(t, lower_), upper_);
    Dc_ += e * e;
    clip_->keep(position, placed);
}

double RunBounds::delta() const {
    const CheckpointFit& f = *fit_;
    const double ridge_gap = node_ridge_ - f.ridge;
    // Four running sums, so that the additions do not wait on one another; the bound's margin covers
    // their rounding in any order.
    double form[4] = {0.0, 0.0, 0.0, 0.0};
    const double *g = g_.data(), *b = beta_abs_.data(), *inv = inv_diagonal_.data();
    Eigen::Index c = 0;
    for (; c + 4 <= q_; c += 4)
        for (int k = 0; k < 4; ++k) {
            const double gc = std::abs(g[c + k]) + ridge_gap * b[c + k];
            form[k] += gc * gc * inv[c + k];
        }
    for (; c < q_; ++c) {
        const double gc = std::abs(g[c]) + ridge_gap * b[c];
        form[0] += gc * gc * inv[c];
    }
    const double total = (form[0] + form[1]) + (form[2] + form[3]);
    return (g0_ * g0_ / static_cast<double>(f.n) + f.scaled_inverse * total) * (1.0 + 1e-12);
}

SideBound RunBounds::bound(double delta, double SST) const {
    const CheckpointFit& f = *fit_;
    const double upper = f.objective + D_ + (node_ridge_ - f.ridge) * beta_norm2_;
    const double rounding = f.err + 1e-12 * (f.objective + D_);
    // The Lipschitz bound of the clipped sum, which holds whatever is clipped; and, where the clip
    // reference covers the move, the unclipped sum's bound less what clipping may take off. The
    // reference reports J − λ|β|² of its own fit: λ|β|² ≤ λ‖(C + λI)⁻¹‖·bᵀβ ≤ λ‖·‖·SST.
    const double root = std::sqrt(delta), move = clip_move(root);
    const double reach = std::sqrt(std::max(f.clipped - f.err, 0.0) + Dc_) - root;
    double lower = reach > 0.0 ? reach * reach * (1.0 - 1e-12) : 0.0;
    if (clip_->bounds(move)) {
        const double ridge_share = node_ridge_ * f.scaled_inverse / least_diagonal_ * std::max(SST, 0.0);
        lower = std::max(lower, f.objective + D_ - delta - clip_->largest_correction(move) - ridge_share);
    }
    return {.SSE_lo = std::max(lower - rounding, 0.0), .SSE_hi = upper + rounding};
}

// The unclipped bound loosens by about Δ, the Lipschitz one by about 2√(F·Δ).
bool RunBounds::due(double delta, double tolerance, double slack) const {
    const CheckpointFit& f = *fit_;
    const double variance = f.objective / static_cast<double>(std::max<Eigen::Index>(f.n, 1));
    const double allowed =
        clip_->bounds(clip_move(std::sqrt(delta))) ? slack : slack * slack / (4.0 * std::max(f.clipped + Dc_, 1e-300));
    return delta > std::max(tolerance * variance, allowed);
}

}  // namespace korva_free::tree
