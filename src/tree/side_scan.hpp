#pragma once
// The four scans of one column's candidate sides. The node's rows are laid out in the column's sorted
// order (present values ascending, then the missing rows); the side of the smaller values grows
// forward from the empty set or from the missing rows, the other side backward. The present rows are
// cut into blocks whose moments are formed once for all four scans, so that a scan reaches any block
// boundary by merging them.
//
// A scan first bounds the sides it is asked for (`bound`): it fits the side exactly at sparse
// checkpoints, on block boundaries, and carries O(q)-a-row bounds between them (side_bounds.hpp). The
// sides whose candidates those bounds cannot settle are then fitted (`evaluate`): every side within a
// block from one factorisation at its start (block_fits.hpp), the clipped residuals measured from a
// clip reference (clip_reference.hpp), and a side whose clipping that reference cannot rule out solved
// on its own.
#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "tree/clip_reference.hpp"
#include "tree/side_bounds.hpp"
#include "tree/block_fits.hpp"
#include "tree/side_layout.hpp"
#include "tree/side_moments.hpp"

namespace korva_free::tree {

struct SplitSearchStats;

// A side's sum of squared residuals with its error bound and the interval its R² lies in.
struct SideResult {
    double SSE = 0.0;
    double err = 0.0;
    double R2_lo = -std::numeric_limits<double>::infinity();
    double R2_hi = std::numeric_limits<double>::infinity();
    int notice = -1;  // what turbosolve printed for it, by its place in the search's notices; −1: nothing
};

// What the bounds of a scan prove of a side: its (clipped) sum of squares lies in [SSE_lo, SSE_hi], its
// R² below R2_hi.
struct SideBounds {
    double SSE_lo = 0.0;
    double SSE_hi = 0.0;
    double R2_hi = std::numeric_limits<double>::infinity();
};

// What the scans know of one side of a candidate. Every candidate of a column keeps two, so the fit of
// an exact side and the bounds of a bounded one share their room.
struct SideView {
    enum class State : unsigned char { open, exact, bounded };
    union {
        SideResult result{};  // exact
        SideBounds bounds;    // bounded
    };
    State state = State::open;
    bool wanted = false;  // to be fitted by `evaluate`
};

struct ScanRequest {
    Eigen::Index k;  // present rows on the side of the smaller values
    SideView* view;
};

struct ScanKind {
    bool forward;       // the side of the smaller values (else the side of the larger ones)
    bool with_missing;  // the missing rows belong to the side
    std::size_t index() const { return (forward ? 0 : 2) + (with_missing ? 1 : 0); }
};

// What the scans read of the node and of the column being searched.
struct ColumnFrame {
    Eigen::Index present = 0;         // rows with a present value, first in the layout
    Eigen::Index total = 0;
    double lower = 0.0, upper = 0.0;  // clipping range in centred target units
    double shift_y = 0.0;             // the target's centre
    const Eigen::VectorXd* shift = nullptr;          // the columns' centres
    const Eigen::VectorXd* node_diagonal = nullptr;  // diagonal of the node's centred system + ridge
    double node_ridge = 0.0;
    double target_size = 0.0;                        // the largest |w| of the node
};

// Fits a side with turbosolve itself (too ill-conditioned for the small solves).
using ExactSide = std::function<SideResult(const SideRows&)>;

class SideScanner {
public:
    // `rows` is the node's layout, which every column's frame describes anew.
    SideScanner(Eigen::Index q, const RowMatrix& rows, ExactSide exact_side, SplitSearchStats& stats);

    // A new column: forms its blocks' moments.
    void begin_column(const ColumnFrame& frame);
    // Bounds the requests of one scan (`requests` in the scan's order). A side's bound may be looser than its fit by `slack` (in sum-of-squares units) or
    // by `tolerance` times the last checkpoint's residual variance, whichever is more, before a new
    // checkpoint is due.
    void bound(ScanKind kind, const std::vector<ScanRequest>& requests, double slack, double tolerance);
    // Fits the wanted requests of a scan.
    void evaluate(ScanKind kind, const std::vector<ScanRequest>& requests);
    // The scans' work so far, in multiply-adds (roughly): what lets the search weigh bounds against fits.
    double work() const { return work_; }

private:
    Eigen::Index block_count() const;
    // Block i of the present rows, [begin, end) of the layout.
    Eigen::Index block_begin(Eigen::Index i) const { return i * block_; }
    Eigen::Index block_end(Eigen::Index i) const { return std::min((i + 1) * block_, frame_.present); }
    // The position in the layout of the row a scan absorbs as its `absorbed`-th present row.
    Eigen::Index position(ScanKind kind, Eigen::Index absorbed) const {
        return kind.forward ? absorbed : frame_.present - 1 - absorbed;
    }
    Eigen::Index target(ScanKind kind, const ScanRequest& r) const {
        return kind.forward ? r.k : frame_.present - r.k;
    }
    SideRows side_rows(ScanKind kind, Eigen::Index absorbed) const;
    void start(ScanKind kind, RunningMoments& m) const;

    // A checkpoint at the side `m` holds: what later sides may be bounded from, or none when the side
    // is too ill-conditioned or not certainly free of solver notices.
    std::optional<CheckpointFit> checkpoint(ScanKind kind, Eigen::Index absorbed, const RunningMoments& m);
    // ν for the side `m` holds, whose system has diagonal `diagonal` (the last solve's).
    double inverse_bound(const RunningMoments& m, const Eigen::VectorXd& diagonal);
    // The fits of the wanted sides ending in block `i` of a scan, whose start side `moments_` holds.
    void fit_block(ScanKind kind, Eigen::Index i, Eigen::Index absorbed, const std::vector<ScanRequest>& requests,
                   std::size_t first, std::size_t last);
    // A side fitted on its own: its moments, a solve (turbosolve when too ill-conditioned) and the
    // clipped residuals from the clip reference (made again at this side when it cannot serve).
    SideResult fit_alone(ScanKind kind, Eigen::Index absorbed, const RunningMoments& m);
    // The solve of the side that has absorbed `absorbed` rows, whose moments `m` holds, into `solver_`:
    // taken from a solve made ahead when one is held for it.
    bool solve_side(Eigen::Index absorbed, const RunningMoments& m);
    // Before the side at row r of block fits made row by row (its moments in `side_`) is fitted on its
    // own: solves it together with the next side of the block that will be, when that one is only a few
    // rows further.
    void solve_ahead(Eigen::Index absorbed, Eigen::Index r, Eigen::Index count,
                     const std::vector<ScanRequest>& requests, std::size_t next, std::size_t last, ScanKind kind);
    // The fits' clip reference made at the side `m` holds, just solved; `clipped` its clipped sum.
    void reset_fit_clip(ScanKind kind, Eigen::Index absorbed, const RunningMoments& m, double& clipped);
    // The result of a side with sum `SSE` whose computation adds `extra_err` to the usual rounding.
    SideResult fitted(double SSE, double extra_err, double cond, const RunningMoments& m,
                      const Eigen::VectorXd& beta) const;

    Eigen::Index q_;
    const RowMatrix& rows_;
    ExactSide exact_side_;
    SplitSearchStats& stats_;
    ColumnFrame frame_{};
    Eigen::Index block_ = 32;
    std::vector<RunningMoments> blocks_;  // the present rows' blocks, in layout order
    std::optional<RunningMoments> missing_;
    RunningMoments moments_;  // a scan's moments at its current block boundary
    RunningMoments side_;     // a side within a block, fitted on its own
    RunningMoments light_;    // the means of the sides within a block
    SideSolver solver_;
    // A later side of a block solved together with the current one, and its moments; which sides (by
    // rows absorbed) the held solves belong to, −1 for none, and whether they succeeded.
    SideSolver ahead_solver_;
    RunningMoments ahead_;
    Eigen::Index solved_at_ = -1, ahead_at_ = -1;
    bool solved_ok_ = false, ahead_ok_ = false;
    BlockFits block_fits_;
    Eigen::VectorXd beta_;    // scratch: a side's slopes from the block's fits
    std::optional<ClipReference> bound_clip_, fit_clip_;
    // The fits' clip reference: its fit's objective J_c and ridge, the bound on its slopes' size, and
    // Σ r² of the rows gained since (r its residuals), row visits of its band since it was made.
    double clip_objective_ = 0.0, clip_ridge_ = 0.0, clip_slopes_ = 0.0, clip_gained_ = 0.0;
    long band_visits_ = 0;
    long bound_visits_ = 0;   // the same of the bounds' clip reference
    bool clip_worn_ = false;  // a shared fit moved beyond its radius: make it again at the next block
    double clip_move_ = 0.0;  // the largest move of a shared fit from it
    std::vector<Eigen::Index> positions_;  // scratch: a block's rows in the order they join
    std::vector<ClipReference::Placement> placed_;  // scratch: a block's rows placed by a clip reference
    std::vector<double> fits_;                      // and their fitted values under the checkpoint's fit
    bool clip_is_fit_ = false;  // the bounds' clip reference was made from the last checkpoint's fit
    double work_ = 0.0;
    std::optional<CheckpointFit> fit_;  // the last checkpoint of the current scan
    RunBounds run_;
    // The last ν computed in the current scan, and the diagonal it was computed for: the scan's sides
    // only grow, so it serves later ones.
    double bound_value_ = 0.0;
    Eigen::VectorXd bound_diagonal_;
};

}  // namespace korva_free::tree
