#pragma once
// The four scans of one column's candidate sides. The node's rows are laid out in the column's sorted
// order (present values ascending, then the missing rows); the side of the smaller values grows
// forward from the empty set or from the missing rows, the other side backward. The present rows are
// cut into blocks whose moments are formed once for all four scans, so that a scan reaches any block
// boundary by merging them.
//
// A scan first bounds the sides it is asked for (`bound`): it fits the side exactly at sparse
// checkpoints, on block boundaries, and carries O(q)-a-row bounds between them (side_bounds.hpp). The
// sides whose candidates those bounds cannot settle are then fitted one by one (`evaluate`), from the
// running moments with the slopes kept by rank-one updates of the system's inverse and the clipped
// residuals measured from a clip reference (clip_reference.hpp).
#include <Eigen/Core>
#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tree/clip_reference.hpp"
#include "tree/side_bounds.hpp"
#include "tree/side_inverse.hpp"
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
    std::string notice;  // what turbosolve printed for it (sides it fitted itself)
};

// What the scans know of one side of a candidate.
struct SideView {
    enum class State { open, exact, bounded };
    State state = State::open;
    SideResult result{};  // exact: its fit
    double SSE_lo = 0.0;  // bounded: the (clipped) sum of squares lies in [SSE_lo, SSE_hi] and its R²
    double SSE_hi = 0.0;  // below R2_hi
    double R2_hi = std::numeric_limits<double>::infinity();
    bool refine = false;  // to be bounded again, more tightly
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
    // Bounds the requests of one scan (`requests` in the scan's order; only those marked `refine` when
    // `refine_only`). A side's bound may be looser than its fit by `slack` (in sum-of-squares units)
    // before a new checkpoint is due.
    void bound(ScanKind kind, const std::vector<ScanRequest>& requests, double slack, bool refine_only);
    // Fits the wanted requests of a scan.
    void evaluate(ScanKind kind, const std::vector<ScanRequest>& requests);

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
    // The side of the dense state at `absorbed` rows, fitted.
    SideResult fit_side(ScanKind kind, Eigen::Index absorbed);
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
    RunningMoments working_;  // the dense state: every row up to the side being fitted
    Eigen::Index exact_at_ = 0;  // rows the dense state's co-moments cover
    long band_visits_ = 0;       // band rows the dense state's clip reference evaluated since it was made
    SideSolver solver_;
    SideInverse inverse_;
    std::optional<ClipReference> bound_clip_, dense_clip_;
    std::optional<CheckpointFit> fit_;  // the last checkpoint of the current scan
    RunBounds run_;
    // The last ν computed in the current scan, and the diagonal it was computed for: the scan's sides
    // only grow, so it serves later ones.
    double bound_value_ = 0.0;
    Eigen::VectorXd bound_diagonal_;
};

}  // namespace korva_free::tree
