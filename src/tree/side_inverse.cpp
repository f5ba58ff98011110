#include "tree/side_inverse.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/linalg/symmetric_kernels.hpp"

namespace korva_free::tree {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

// Above this conditioning the sides are solved afresh: the updates' rounding grows with it.
constexpr double kLargestUpdatedConditioning = 1e4;

}  // namespace

SideInverse::SideInverse(Eigen::Index q)
    : q_(q), P_(static_cast<std::size_t>(q * q)), beta_(Eigen::VectorXd::Zero(q)), v_(q), delta_(q) {}

bool SideInverse::refresh(const SideSolver& solver, const RunningMoments& m) {
    cond_ = solver.conditioning();
    valid_ = cond_ <= kLargestUpdatedConditioning && std::isfinite(solver.write_inverse(P_.data()));
    if (!valid_) return false;
    beta_ = solver.slopes();
    ridge_ = solver.ridge();
    objective_ = solver.unclipped_SSE() + ridge_ * beta_.squaredNorm();
    updates_ = 0;
    refreshed_at_ = m.count();
    return true;
}

bool SideInverse::stale(const RunningMoments& m) const {
    return !valid_ || updates_ >= std::max<Eigen::Index>(32, 2 * q_) || m.count() > 2 * refreshed_at_;
}

// With δ = row − mean and c = n/(n + 1), the centred system gains c·δ_z δ_zᵀ and its right-hand side
// c·δ_z δ_w, a rank-one change: P ← P − c/(1 + c δ_zᵀPδ_z) (Pδ_z)(Pδ_z)ᵀ, the slopes move along Pδ_z
// by the row's prediction error e = δ_w − δ_zᵀβ and the ridge objective grows by c e²/(1 + c δ_zᵀPδ_z).
void SideInverse::add(const double* row, const RunningMoments& before) {
    const Eigen::Index q = q_;
    const double n = static_cast<double>(before.count());
    if (n == 0.0) return;  // a single row has no co-moments
    const double c = n / (n + 1.0);
    double* __restrict delta = delta_.data();
    for (Eigen::Index a = 0; a < q; ++a) delta[a] = row[a] - before.mean(a);
    const double delta_w = row[q] - before.mean(q);
    double* __restrict v = v_.data();
    linalg::square_times(P_.data(), q, delta, v);
    double dv = 0.0, db = 0.0;
    for (Eigen::Index i = 0; i < q; ++i) {
        dv += delta[i] * v[i];
        db += delta[i] * beta_(i);
    }
    const double alpha = 1.0 + c * dv;
    const double error = delta_w - db;
    const double gain = c * error / alpha;
    for (Eigen::Index i = 0; i < q; ++i) beta_(i) += gain * v[i];
    objective_ += gain * error;
    linalg::add_square_rank_one(-c / alpha, v, P_.data(), q);
    ++updates_;
}

SideInverse::Fit SideInverse::fit(double Syy, double max_ridge) const {
    Fit out;
    const double norm2 = beta_.squaredNorm();
    out.SSE = std::max(objective_ - ridge_ * norm2, 0.0);
    // Relative drift of the slopes after j updates from a fresh inverse, generously: each update
    // rounds at q·eps relative to the system's own scale, amplified by its conditioning.
    const double j = static_cast<double>(updates_ + 1);
    const double drift = 64.0 * j * static_cast<double>(q_) * eps * cond_;
    const double ridge_gap = std::max(max_ridge - ridge_, 0.0) + ridge_;
    const double reach = norm2 * (1.0 + drift) * (1.0 + drift);
    out.err = 64.0 * eps * j * (Syy + objective_) + 4.0 * drift * std::sqrt(j * cond_ * objective_ * Syy) +
              j * drift * drift * cond_ * Syy + 2.0 * ridge_gap * reach;
    out.fitted_err = 2.0 * drift * drift * cond_ * Syy + ridge_gap * reach;
    return out;
}

}  // namespace korva_free::tree
