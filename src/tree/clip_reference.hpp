#pragma once
// The clipped residual sum of a side from a reference fit, without visiting all its rows again. For a
// reference fit t_r(z) = w̄_r + (z − z̄_r)·β_r of a side S_r and any other fit θ, every fitted value
// moves by at most |t_θ(z_i) − t_r(z_i)| ≤ √h_i·dist(θ), with h_i = x̃ᵀM_r⁻¹x̃ ≤ 1/n_r + ν·Σ(z − z̄_r)²/A_cc
// the row's leverage bound and dist² = n_r·c² + δβᵀA_rδβ the move in the reference's own metric
// (A_r = C_r + λ_r, c the move of the fit at z̄_r, δβ that of the slopes). A row whose margin to the
// clipping range's nearer end (or depth beyond it) is m_i cannot change sides while dist² < m_i²/h_i,
// its room. The rows of least room form a band, evaluated one by one where the move reaches them (its
// rows beyond an end, at most a few, always); the rows beyond an end with room
// to spare stay clipped, and their corrections are one quadratic form of their moments; the others
// stay inside and need nothing. The reference serves while dist² stays below the band's room.
#include <Eigen/Core>
#include <algorithm>
#include <optional>
#include <vector>

#include "tree/side_layout.hpp"
#include "tree/side_moments.hpp"

namespace korva_free::tree {

// Rows beyond an end of the range that a band holds at most: every fit evaluates them.
inline constexpr std::size_t kBandClipped = 32;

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
    // Counts the references taken, so that callers can tell when placements they hold went stale.
    unsigned long version() const { return version_; }
    Eigen::Index rows() const { return n_; }
    double radius() const { return std::min(radius_inside_, radius_beyond_); }

    // Where the reference's fit puts a row: its fitted value, leverage bound and room.
    struct Placement {
        double t = 0.0, leverage = 0.0, room = 0.0;
        int side = 0;  // −1 below the range, 0 inside, 1 above
    };
    // The placements of the layout rows [lo, hi), into `out`.
    void place_range(Eigen::Index lo, Eigen::Index hi, Placement* out);
    // The row at `position` of the layout, placed at `p`, joins the side.
    void keep(Eigen::Index position, const Placement& p) {
        // Most rows have room to spare: inside they need nothing, beyond an end they join its moments.
        if (!(p.room < (p.side == 0 ? radius_inside_ : radius_beyond_))) {
            if (p.side != 0) stay_clipped(position, p);
            return;
        }
        enter_band(position, p);
    }

    // The squared move of the fit with the side's means `m` and slopes `beta` from the reference.
    double distance2(const RunningMoments& m, const Eigen::VectorXd& beta);
    // Whether moves up to `d2` leave every row but the band's on its side.
    bool covers(double d2) const { return valid_ && d2 < radius() * (1.0 - 1e-9); }
    // Whether they leave every row inside the range but the band's inside, and no row beyond one end
    // reaches the other: what bounding the corrections needs (a row beyond an end that comes back in
    // loses its correction, which the bound allows for).
    bool bounds(double d2) const { return valid_ && d2 < std::min(radius_inside_, radius_far_) * (1.0 - 1e-9); }
    // The clipped residual sum of that fit, its unclipped sum being `unclipped`; needs covers(d2).
    // `visited` counts the band rows it evaluated.
    double clipped(const RunningMoments& m, const Eigen::VectorXd& beta, double unclipped, double d2,
                   long& visited);
    // The most clipping can lower the unclipped sum of any fit within `d2` of the reference: the
    // corrections at the worst fitted values the moves allow. Needs bounds(d2).
    double largest_correction(double d2) const;

private:
    Placement placement(double t, double s) const;
    void stay_clipped(Eigen::Index position, const Placement& p);
    // A kept row of less room than the reference serves up to.
    void enter_band(Eigen::Index position, const Placement& p);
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
    unsigned long version_ = 0;
    Eigen::Index n_ = 0;
    Eigen::VectorXd mean_z_, beta_, inv_diag_, dbeta_;
    double mean_w_ = 0.0, nu_ = 0.0;
    std::vector<double> A_;  // C_r + λ_r, row-major, its upper triangle
    // The least room of the rows outside the band: of those inside the range, of those beyond an end,
    // and of the latter to the other end.
    double radius_inside_ = 0.0, radius_beyond_ = 0.0, radius_far_ = 0.0;
    // The band: its rows inside the range, least room first (a move reaches only a prefix of them), and
    // its rows beyond an end, which every fit evaluates.
    std::vector<BandRow> near_, far_;
    Beyond above_, below_;
    std::vector<BandRow> scratch_;
    // The band's candidates while it is made: a scratch row's room and place, ordered in place of the
    // rows, which moves less memory; the rooms selected from and which rows the band took.
    struct RoomKey {
        double room;
        Eigen::Index at;
    };
    std::vector<RoomKey> keys_;
    std::vector<double> rooms_;
    std::vector<unsigned char> taken_;
    std::vector<Placement> placed_;
    std::vector<double> t_, s_;
    std::size_t band_rows_;
    std::vector<double> products_;  // scratch of `clipped`: a beyond set's co-moments times the slopes
};

}  // namespace korva_free::tree
