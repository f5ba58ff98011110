#pragma once
// The clipped residual sum of a side from a reference fit, without visiting all its rows again. For a
// reference fit t_r(z) = w̄_r + (z − z̄_r)·β_r of a side S_r and any other fit θ, every fitted value
// moves by at most |t_θ(z_i) − t_r(z_i)| ≤ √h_i·dist(θ), with h_i = x̃ᵀM_r⁻¹x̃ ≤ 1/n_r + ν·Σ(z − z̄_r)²/A_cc
// the row's leverage bound and dist² = n_r·c² + δβᵀA_rδβ the move in the reference's own metric
// (A_r = C_r + λ_r, c the move of the fit at z̄_r, δβ that of the slopes). A row whose margin to the
// clipping range's nearer end (or depth beyond it) is m_i cannot change sides while dist² < m_i²/h_i,
// its room. The rows of least room form a band, evaluated one by one; the rows beyond an end with room
// to spare stay clipped, and their corrections are one quadratic form of their moments; the others
// stay inside and need nothing. The reference serves while dist² stays below the band's room.
#include <Eigen/Core>
#include <optional>
#include <vector>

#include "tree/side_layout.hpp"
#include "tree/side_moments.hpp"

namespace korva_free::tree {

class ClipReference {
public:
    // `rows` is the node's layout in the current column's sorted order; `lower` and `upper` the clipping
    // range in its (centred) target units.
    ClipReference(Eigen::Index q, const RowMatrix& rows, double lower, double upper, std::size_t band_rows);

    // Takes the fit of the side `side` (moments `m`, slopes `beta`, ridge `ridge`, ν `nu`) as the
    // reference, passing once over its rows; returns its clipped residual sum.
    double reset(const SideRows& side, const RunningMoments& m, const Eigen::VectorXd& beta, double ridge, double nu);
    // The same without a pass, for a side whose rows all lie where the fit is at least `margin` inside
    // the range and whose leverage bounds are at most `leverage`: nothing of it is clipped.
    void reset_inside(const RunningMoments& m, const Eigen::VectorXd& beta, double ridge, double nu, double margin,
                      double leverage);
    void invalidate() { valid_ = false; }
    bool valid() const { return valid_; }
    Eigen::Index rows() const { return n_; }

    // The row at `position` of the layout joins the side.
    void add(Eigen::Index position) { keep(position, place(rows_.row(position).data())); }

    // The reference's placement of a row whose fitted value is `t` and Σ(z − z̄_r)²/A_cc is `s`, for callers
    // that compute both anyway; `keep` then adds it to the side.
    struct Placement {
        double t = 0.0, leverage = 0.0, room = 0.0;
        int side = 0;  // −1 below the range, 0 inside, 1 above
    };
    Placement placement(double t, double s) const;
    void keep(Eigen::Index position, const Placement& p);
    // The reference's means, slopes and 1/A_cc, for those callers.
    const Eigen::VectorXd& mean_z() const { return mean_z_; }
    double mean_w() const { return mean_w_; }
    const Eigen::VectorXd& slopes() const { return beta_; }
    const Eigen::VectorXd& inverse_diagonal() const { return inv_diag_; }

    // The squared move of the fit with the side's means `m` and slopes `beta` from the reference.
    double distance2(const RunningMoments& m, const Eigen::VectorXd& beta);
    // Whether moves up to `d2` leave every row but the band's on its side.
    bool covers(double d2) const { return valid_ && d2 < radius_ * (1.0 - 1e-9); }
    // The clipped residual sum of that fit, its unclipped sum being `unclipped`; needs covers(d2).
    // `visited` counts the band rows it evaluated.
    double clipped(const RunningMoments& m, const Eigen::VectorXd& beta, double unclipped, double d2,
                   long& visited) const;
    // The most clipping can lower the unclipped sum of any fit within `d2` of the reference: the
    // corrections at the worst fitted values the moves allow. Needs covers(d2).
    double largest_correction(double d2) const;

private:
    Placement place(const double* u) const;
    void stay_clipped(Eigen::Index position, const Placement& p);
    void take(const RunningMoments& m, const Eigen::VectorXd& beta, double ridge, double nu);

    struct BandRow {
        Eigen::Index position;
        double t, w, leverage, room;
    };
    // The rows beyond one end that stay there: their moments, Σ(w − end)² and the sums that bound their
    // corrections' growth (Σ corrections at the reference, Σ √h·(t − w) signed outward, Σ h).
    struct Beyond {
        explicit Beyond(Eigen::Index dims) : moments(dims) {}
        RunningMoments moments;
        double to_end = 0.0, correction = 0.0, growth = 0.0, leverage = 0.0;
    };

    Eigen::Index q_;
    const RowMatrix& rows_;
    double lower_, upper_;
    bool valid_ = false;
    Eigen::Index n_ = 0;
    Eigen::VectorXd mean_z_, beta_, inv_diag_, dbeta_, Ad_;
    double mean_w_ = 0.0, nu_ = 0.0;
    std::vector<double> A_;  // C_r + λ_r, row-major, both triangles
    double radius_ = 0.0;
    std::vector<BandRow> band_;  // least room first
    Beyond above_, below_;
    std::vector<BandRow> scratch_;
    std::size_t band_rows_;
};

}  // namespace korva_free::tree
