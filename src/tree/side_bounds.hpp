#pragma once
// Bounds on the fit of a side that has grown since it was last fitted exactly (at a checkpoint a),
// without fitting it again. Write J_S(θ) = Σ_S (w − t(θ))² + λ_S|β|² for the ridge objective of side S,
// θ_S for its minimiser (turbosolve's fit) and r_i = w_i − t_i(θ_a) for the residuals of the
// checkpoint's fit. For a later side S_k ⊇ S_a, with D = Σ r_i² and g = Σ x̃_i r_i over the rows it
// gained (x̃ = (1, z)) and M_a = Σ_{S_a} x̃x̃ᵀ + λ_a·diag(0, 1, …, 1):
//   J_k(θ_k) ≤ J_k(θ_a) = J_a + D + (λ_k − λ_a)|β_a|²
//   J_k(θ_k) ≥ J_k(θ_a) − ĝᵀM_a⁻¹ĝ,  ĝ = g − (λ_k − λ_a)(0, β_a)
// since J_k is a quadratic whose Hessian dominates M_a's. The second term Δ also bounds how far the fit
// moves in M_a's metric, so a clip reference (clip_reference.hpp) made at or before the checkpoint
// bounds what clipping can take off while that move and the checkpoint's own stay below its radius. M_a⁻¹'s form is bounded through the side's diagonal and
// a proven bound ν on the inverse of its unit-diagonal scaling, so that each gained row costs O(q).
// Whatever is clipped, the fitted values' move also bounds the clipped sum itself (clipping is
// 1-Lipschitz): √F_k ≥ √(F_a + Σ_gained (w − clip(t(θ_a)))²) − √Δ.
#include <Eigen/Core>

#include "tree/clip_reference.hpp"

namespace korva_free::tree {

// What a checkpoint keeps of the side S_a it fitted.
struct CheckpointFit {
    Eigen::Index n = 0;
    Eigen::VectorXd mean_z;    // the side's means of the (node-centred) columns
    double mean_w = 0.0;       // and of the target
    Eigen::VectorXd beta;      // turbosolve's slopes, to rounding
    Eigen::VectorXd diagonal;  // diagonal of C_a + λ_a·I
    double ridge = 0.0;        // λ_a
    double objective = 0.0;    // J_a
    double clipped = 0.0;      // F_a, the clipped residual sum of squares
    double err = 0.0;          // bound on the rounding of J_a and F_a
    double scaled_inverse = 0.0;  // ν ≥ ‖(D^{-1/2}(C_a + λ_a)D^{-1/2})⁻¹‖
    double clip_offset = 0.0;  // the squared move of this fit from the clip reference's (made earlier)
};

// A side's sum of squared residuals lies in [SSE_lo, SSE_hi].
struct SideBound {
    double SSE_lo = 0.0;
    double SSE_hi = 0.0;
};

class RunBounds {
public:
    // `clip` holds the checkpoint's clip reference, kept up to date through `add`; `node_ridge`
    // bounds every later side's ridge; `lower` and `upper` are the clipping range in the rows'
    // (node-centred) target units.
    void start(const CheckpointFit& fit, ClipReference& clip, double node_ridge, double lower, double upper);
    // The row (z, w) at `position` of the layout joins the side: `t` is its fitted value under the
    // checkpoint's fit, `placed` its placement by the clip reference.
    void add(const double* row, double t, Eigen::Index position, const ClipReference::Placement& placed);
    // The checkpoint's fit, for its fitted values.
    const CheckpointFit& fit() const { return *fit_; }

    // The bound on Δ for the side as it stands.
    double delta() const;
    // The bound of the side as it stands, `SST` its total sum of squares (for the ridge's own share).
    SideBound bound(double delta, double SST) const;
    // Whether a new checkpoint is due: the bound would be loose by more than `tolerance` times the
    // checkpoint's residual variance and by more than `slack`.
    bool due(double delta, double tolerance, double slack) const;

private:
    // The squared move from the clip reference's fit of a fit within Δ of the checkpoint's, from √Δ.
    double clip_move(double root_delta) const {
        const double m = root_delta + root_offset_;
        return m * m;
    }

    const CheckpointFit* fit_ = nullptr;
    ClipReference* clip_ = nullptr;
    Eigen::Index q_ = 0;
    double node_ridge_ = 0.0, lower_ = 0.0, upper_ = 0.0;
    double D_ = 0.0, Dc_ = 0.0, g0_ = 0.0, beta_norm2_ = 0.0, least_diagonal_ = 0.0;
    double root_offset_ = 0.0;  // √ of the checkpoint's move from the clip reference
    Eigen::VectorXd g_;  // Σ (z − z̄_a) r over the gained rows
    Eigen::VectorXd inv_diagonal_, beta_abs_;
};

}  // namespace korva_free::tree
