#pragma once
// The slopes of a side that grows by one row at a time, kept up to date by a rank-one
// (Sherman–Morrison) update of the inverse of its centred system: O(q²) a row instead of a fresh
// factorisation per candidate. The inverse is refreshed from the side's exact moments every few
// dozen rows, and only while the system is well conditioned, so that the updates' rounding stays far
// below the error bound the fits carry.
#include <Eigen/Core>
#include <vector>

#include "tree/side_moments.hpp"

namespace korva_free::tree {

class SideInverse {
public:
    explicit SideInverse(Eigen::Index q);

    // Starts from the solve `solver` just made of the side `m` holds. False when that system is too
    // ill-conditioned for the updates; the inverse is then invalid until the next refresh.
    bool refresh(const SideSolver& solver, const RunningMoments& m);
    void invalidate() { valid_ = false; }
    bool valid() const { return valid_; }
    // Whether the side has grown enough since the refresh that a new one is due: many updates, or
    // twice the rows (its ridge has then grown about twofold).
    bool stale(const RunningMoments& m) const;

    // The row (z, w) joins the side; `before` holds the side's count and means without it.
    void add(const double* row, const RunningMoments& before);

    const Eigen::VectorXd& slopes() const { return beta_; }
    double conditioning() const { return cond_; }

    // The unclipped residual sum of squares of the current slopes, and how far it may lie from what
    // turbosolve's fit of the same rows gives: the updates' rounding and any ridge up to `max_ridge`.
    struct Fit {
        double SSE = 0.0;
        double err = 0.0;         // |SSE − turbosolve's unclipped SSE| ≤ err, the base rounding aside
        double fitted_err = 0.0;  // Σ of squared differences of the two fits' fitted values, bounded
    };
    Fit fit(double Syy, double max_ridge) const;

private:
    Eigen::Index q_;
    bool valid_ = false;
    std::vector<double> P_;  // (C + ridge·I)⁻¹, row-major, both triangles
    Eigen::VectorXd beta_, v_, delta_;
    double ridge_ = 0.0, cond_ = 1.0, objective_ = 0.0;  // objective: J = SSE + ridge·|β|²
    Eigen::Index updates_ = 0, refreshed_at_ = 0;
};

}  // namespace korva_free::tree
