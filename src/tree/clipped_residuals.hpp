#pragma once
// The clipped residual sum of one side of a candidate split without a pass over all its rows. At a
// reset the side's rows are ordered by their fitted deviation under the slopes of that moment. A later
// candidate's slopes differ by a drift whose effect on any fitted value is bounded, so rows far beyond
// a clipping bound are certainly clipped, rows far inside it certainly not (the normal equations
// already hold them), and only the rows near a bound are visited one by one. The rows the side gained
// since the reset are kept apart with the extremes of their deviations under the reset's slopes, and
// visited only when those extremes may reach a bound. When the visits become too many, the side is
// reset under its current slopes. Long runs of certainly clipped rows are summed from block sums of
// their outer products, built the first time a reset's ordering needs them.
#include <Eigen/Core>
#include <vector>

namespace korva_free::tree {

class RunningMoments;

using RowMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// The rows of one side in a column's sorted layout: a fixed block (the missing rows, or none) and
// the range that grows as the column is scanned.
struct SideRows {
    Eigen::Index fixed_begin = 0, fixed_end = 0, begin = 0, end = 0;
};

struct ClippedSum {
    double SSE = 0.0;     // Σ (y − clip(ŷ))² over the side
    double err = 0.0;     // bound on its rounding beyond the unclipped sum's own
    long rows_visited = 0;
};

class ClippedResiduals {
public:
    // `rows` holds the node's rows (centred columns, centred target last) in the column's sorted order.
    ClippedResiduals(const RowMatrix& rows, double shift_y, double lower, double upper);

    // Forgets the ordering: the next side starts afresh (a new scan).
    void invalidate() { valid_ = false; }

    // The clipped sum of the side `side` with the running moments `mom`, slopes `beta` and unclipped
    // residual sum `unclipped_SSE`.
    ClippedSum side_SSE(const SideRows& side, const RunningMoments& mom, const Eigen::VectorXd& beta,
                        double unclipped_SSE);

    long resets() const { return resets_; }

private:
    void reset(const SideRows& side, const RunningMoments& mom, const Eigen::VectorXd& beta);
    void sort_by_key(std::vector<std::pair<double, Eigen::Index>>& keyed, std::size_t kept) const;
    void build_prefix();
    // Extends the extremes of the gained rows' deviations to the rows of `side` not yet seen.
    void track_gained(const SideRows& side);
    // Whether some gained row's fitted value may leave the clipping range under the current slopes.
    bool gained_may_clip(const RunningMoments& mom) const;
    // Σ [(y − bound)² − r²] over sorted positions [lo, hi), all clipped to `bound`.
    double clipped_range(Eigen::Index lo, Eigen::Index hi, double bound, double& err, long& visited);
    // (y − clip(ŷ))² − r² of one row.
    double row_correction(const double* u) const;
    double sorted_rows_correction(Eigen::Index lo, Eigen::Index hi) const;
    double rows_correction(Eigen::Index lo, Eigen::Index hi) const;

    const RowMatrix& rows_;
    double shift_y_, lower_, upper_;
    Eigen::Index q_, packed_;
    bool valid_ = false;
    long resets_ = 0;

    // The ordering of the last reset.
    Eigen::VectorXd g_;                  // slopes at the reset
    Eigen::VectorXd centre_, half_;      // midpoint and half-width of the side's column ranges then
    SideRows ref_;                       // the side at the reset
    std::vector<double> s_;              // z·g of its rows, ascending
    std::vector<Eigen::Index> order_;    // their rows
    std::vector<Eigen::Index> next_order_;  // scratch of the next reset
    RowMatrix sorted_;                   // the rows themselves in that order
    std::vector<double> prefix_;         // block prefix sums of u uᵀ, u = (z, w, 1), packed upper triangle
    bool prefix_ready_ = false;          // whether prefix_ holds the sums of this ordering
    // The rows gained since the reset that the extremes cover: [gained_begin_, ref_.begin) and
    // [ref_.end, gained_end_), with the least and largest z·g among them.
    Eigen::Index gained_begin_ = 0, gained_end_ = 0;
    double gained_lo_ = 0.0, gained_hi_ = 0.0;

    // The current candidate: residual r = γ·u, fitted ŷ = ybar + (z − z̄)·β.
    Eigen::VectorXd gamma_;
    const Eigen::VectorXd* beta_ = nullptr;
    double offset_ = 0.0, ybar_ = 0.0, wbar_ = 0.0;
    std::vector<std::pair<double, Eigen::Index>> keyed_;
};

}  // namespace korva_free::tree
