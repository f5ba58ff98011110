#include "tree/side_scan.hpp"

#include <algorithm>
#include <cmath>

#include "tree/split_search_fast.hpp"

namespace korva_free::tree {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double inf = std::numeric_limits<double>::infinity();

// A checkpoint is due once the bounds of the sides after it would be loose by more than this many times
// the checkpoint's residual variance (and by more than the slack the search allows).
constexpr double kCheckpointTolerance = 16.0;

// A checkpoint that bounded fewer sides than this costs more than fitting them: the scan then leaves
// its sides to be fitted one by one until it has grown by a quarter (small sides have high leverage
// and their bounds loosen fast).
constexpr Eigen::Index kShortRun = 8;

// Rows followed one by one by a checkpoint's clip reference, and by the one the fits measure from.
constexpr std::size_t kBoundBand = 32;
constexpr std::size_t kFitBand = 32;

}  // namespace

SideScanner::SideScanner(Eigen::Index q, const RowMatrix& rows, ExactSide exact_side, SplitSearchStats& stats)
    : q_(q), rows_(rows), exact_side_(std::move(exact_side)), stats_(stats), moments_(q + 1), working_(q + 1),
      solver_(q), inverse_(q) {}

void SideScanner::begin_column(const ColumnFrame& frame) {
    frame_ = frame;
    bound_clip_.emplace(q_, rows_, frame.lower, frame.upper, kBoundBand);
    dense_clip_.emplace(q_, rows_, frame.lower, frame.upper, kFitBand);
    // Blocks of at least as many rows as the system has columns, so that they take no more room than
    // the rows themselves.
    block_ = std::max<Eigen::Index>(32, q_ + 1);
    const Eigen::Index stride = q_ + 1, n = block_count();
    blocks_.resize(static_cast<std::size_t>(n), RunningMoments(q_ + 1));
    for (Eigen::Index i = 0; i < n; ++i) {
        RunningMoments& b = blocks_[static_cast<std::size_t>(i)];
        b.reset();
        b.add_block(rows_.row(block_begin(i)).data(), block_end(i) - block_begin(i), stride);
    }
    missing_.emplace(q_ + 1);
    if (frame.total > frame.present)
        missing_->add_block(rows_.row(frame.present).data(), frame.total - frame.present, stride);
}

Eigen::Index SideScanner::block_count() const { return (frame_.present + block_ - 1) / block_; }

SideRows SideScanner::side_rows(ScanKind kind, Eigen::Index absorbed) const {
    const Eigen::Index p = frame_.present;
    const Eigen::Index begin = kind.forward ? 0 : p - absorbed, end = kind.forward ? absorbed : p;
    return kind.with_missing ? SideRows{p, frame_.total, begin, end} : SideRows{0, 0, begin, end};
}

void SideScanner::start(ScanKind kind, RunningMoments& m) const {
    m.reset();
    if (kind.with_missing) m.merge(*missing_);
}

SideResult SideScanner::fitted(double SSE, double extra_err, double cond, const RunningMoments& m,
                               const Eigen::VectorXd& beta) const {
    const Eigen::Index n = m.count();
    const double Syy = m.comoment(q_, q_);
    const double ybar = frame_.shift_y + m.mean(q_);
    const double w_size = std::max(std::abs(m.lo(q_)), std::abs(m.hi(q_)));
    double scale = std::abs(frame_.shift_y) + w_size + std::abs(ybar);
    for (Eigen::Index c = 0; c < q_; ++c)
        scale += std::abs(beta(c)) * (std::abs((*frame_.shift)(c)) + std::max(std::abs(m.lo(c)), std::abs(m.hi(c))));
    SideResult out;
    out.SSE = SSE;
    const double nd = static_cast<double>(n);
    out.err = extra_err + 64.0 * eps * (1.0 + std::sqrt(cond)) * (Syy + SSE) +
              64.0 * eps * nd * scale * (std::sqrt(SSE / nd) + 64.0 * eps * scale);
    // The reference's total sum of squares is Σ(y − ȳ)² on the raw targets.
    const double sst_err = 4.0 * nd * eps * Syy +
                           4.0 * eps * std::sqrt(nd * Syy) * (std::abs(frame_.shift_y) + w_size + std::abs(ybar));
    if (Syy - sst_err > 0.0) {
        out.R2_lo = 1.0 - (SSE + out.err) / (Syy - sst_err);
        out.R2_hi = 1.0 - std::max(SSE - out.err, 0.0) / (Syy + sst_err);
    }
    return out;
}

// A growing side's system only grows, so an earlier bound of the scan serves a later side once scaled
// by how much the diagonal grew since: the bound is made again when that is more than twofold.
double SideScanner::inverse_bound(const RunningMoments& m, const Eigen::VectorXd& diagonal) {
    if (bound_diagonal_.size() == diagonal.size()) {
        double growth = 1.0;
        for (Eigen::Index c = 0; c < diagonal.size(); ++c) growth = std::max(growth, diagonal(c) / bound_diagonal_(c));
        if (growth <= 2.0) return bound_value_ * growth;
    }
    bound_value_ = solver_.scaled_inverse_bound(m, diagonal);
    bound_diagonal_ = diagonal;
    return bound_value_;
}

std::optional<CheckpointFit> SideScanner::checkpoint(ScanKind kind, Eigen::Index absorbed, const RunningMoments& m) {
    ++stats_.checkpoints;
    if (!solver_.solve(m)) return std::nullopt;
    // Later sides may be bounded from this one only when no solve of theirs can raise a notice: the
    // pivots of a growing side only grow, and its diagonal stays below the node's.
    if (solver_.least_pivot_share(*frame_.node_diagonal) < kMinPivotShare) return std::nullopt;
    const Eigen::VectorXd& beta = solver_.slopes();
    const double SSE = solver_.unclipped_SSE(), cond = solver_.conditioning(), ridge = solver_.ridge();
    const Eigen::Index n = m.count();
    Eigen::VectorXd diagonal(q_);
    for (Eigen::Index c = 0; c < q_; ++c) diagonal(c) = m.comoment(c, c) + ridge;
    const double nu = inverse_bound(m, diagonal);
    if (!std::isfinite(nu)) return std::nullopt;

    // Fitted values over the side's box of column ranges: when they stay inside the clipping range,
    // nothing of the side is clipped and no pass over its rows is needed.
    const double ybar = m.mean(q_);
    double dev_min = 0.0, dev_max = 0.0, reach = 0.0;
    for (Eigen::Index c = 0; c < q_; ++c) {
        const double lo = m.lo(c) - m.mean(c), hi = m.hi(c) - m.mean(c);
        dev_min += std::min(beta(c) * lo, beta(c) * hi);
        dev_max += std::max(beta(c) * lo, beta(c) * hi);
        reach += std::max(lo * lo, hi * hi) / diagonal(c);
    }
    const double margin = std::min(frame_.upper - (ybar + dev_max), (ybar + dev_min) - frame_.lower);
    double clipped = SSE;
    if (margin > 0.0) {
        bound_clip_->reset_inside(m, beta, ridge, nu, margin, 1.0 / static_cast<double>(n) + nu * reach);
    } else {
        ++stats_.residual_passes;
        stats_.pass_rows += n;
        stats_.pass_rows_full += n;
        clipped = bound_clip_->reset(side_rows(kind, absorbed), m, beta, ridge, nu);
    }
    CheckpointFit f;
    f.n = n;
    f.mean_z.resize(q_);
    for (Eigen::Index c = 0; c < q_; ++c) f.mean_z(c) = m.mean(c);
    f.mean_w = ybar;
    f.beta = beta;
    f.diagonal = std::move(diagonal);
    f.ridge = ridge;
    f.objective = SSE + ridge * beta.squaredNorm();
    f.clipped = clipped;
    f.err = fitted(std::max(clipped, SSE), 16.0 * eps * static_cast<double>(n) * clipped, cond, m, beta).err;
    f.scaled_inverse = nu;
    return f;
}

void SideScanner::bound(ScanKind kind, const std::vector<ScanRequest>& requests, double slack, bool refine_only) {
    if (q_ == 0 || requests.empty()) return;  // mean fits cost nothing to evaluate
    const Eigen::Index nb = block_count();
    start(kind, moments_);
    bound_diagonal_.resize(0);
    // The target's own moments follow every row; the columns' merge at block boundaries.
    double n_w = static_cast<double>(moments_.count()), mean_w = moments_.mean(q_), m2_w = moments_.comoment(q_, q_);
    Eigen::Index absorbed = 0, retry_at = 0, served = 0;
    bool bounding = false;
    std::size_t next = 0;
    const auto needs = [&](const SideView& v) {
        return v.state != SideView::State::exact && (!refine_only || v.refine);
    };
    const auto wanted_upto = [&](Eigen::Index upto) {
        for (std::size_t r = next; r < requests.size() && target(kind, requests[r]) <= upto; ++r)
            if (needs(*requests[r].view)) return true;
        return false;
    };
    const auto serve_at = [&](Eigen::Index at) {
        for (; next < requests.size() && target(kind, requests[next]) == at; ++next) {
            SideView& view = *requests[next].view;
            if (!bounding || !needs(view)) continue;
            ++served;
            ++stats_.bounded_sides;
            const SideBound b = run_.bound(run_.delta(), m2_w);
            // The reference's Σ(y − ȳ)² on the raw targets, to its rounding.
            const double size = std::abs(frame_.shift_y) + frame_.target_size + std::abs(frame_.shift_y + mean_w);
            const double sst_hi = m2_w * (1.0 + 8.0 * n_w * eps) + 4.0 * eps * std::sqrt(n_w * m2_w) * size;
            const double R2_hi = 1.0 - b.SSE_lo / std::max(sst_hi, 1e-09);
            if (view.state == SideView::State::bounded) {
                view.SSE_lo = std::max(view.SSE_lo, b.SSE_lo);
                view.SSE_hi = std::min(view.SSE_hi, b.SSE_hi);
                view.R2_hi = std::min(view.R2_hi, R2_hi);
            } else {
                view.state = SideView::State::bounded;
                view.SSE_lo = b.SSE_lo, view.SSE_hi = b.SSE_hi, view.R2_hi = R2_hi;
            }
        }
    };
    for (Eigen::Index s = 0; s <= nb; ++s) {
        const Eigen::Index i = kind.forward ? s : nb - 1 - s;
        const Eigen::Index rows = s < nb ? block_end(i) - block_begin(i) : 0;
        if (!wanted_upto(absorbed + rows)) {
            bounding = false;  // nothing to bound here: no run to carry
        } else {
            bool due = bounding ? run_.due(run_.delta(), kCheckpointTolerance, slack)
                                : absorbed >= retry_at && moments_.count() > q_ + 1;
            if (due && bounding && served < kShortRun) {
                bounding = false, due = false;
                retry_at = absorbed + std::max(block_, absorbed / 4);
            }
            if (due) {
                fit_ = checkpoint(kind, absorbed, moments_);
                bounding = fit_.has_value();
                served = 0;
                if (bounding) run_.start(*fit_, *bound_clip_, frame_.node_ridge, frame_.lower, frame_.upper);
                else retry_at = absorbed + std::max(block_, absorbed / 8);
            }
        }
        serve_at(absorbed);
        if (s == nb) break;
        for (Eigen::Index r = 0; r < rows; ++r) {
            const Eigen::Index at = position(kind, absorbed);
            const double* row = rows_.row(at).data();
            if (bounding) run_.add(row, at);
            n_w += 1.0;
            const double dw = row[q_] - mean_w;
            mean_w += dw / n_w;
            m2_w += dw * (row[q_] - mean_w);
            ++absorbed;
            serve_at(absorbed);
        }
        moments_.merge(blocks_[static_cast<std::size_t>(i)]);
    }
}

SideResult SideScanner::fit_side(ScanKind kind, Eigen::Index absorbed) {
    const SideRows rows = side_rows(kind, absorbed);
    ++stats_.side_fits;
    if (q_ == 0) return fitted(working_.comoment(q_, q_), 0.0, 1.0, working_, solver_.slopes());
    const Eigen::Index stride = q_ + 1;
    const double Syy = working_.comoment(q_, q_);
    // A fresh solve needs the co-moments of every row so far.
    const auto solve_afresh = [&] {
        const Eigen::Index first = kind.forward ? exact_at_ : frame_.present - absorbed;
        working_.sync(rows_.row(first).data(), absorbed - exact_at_, stride);
        exact_at_ = absorbed;
        if (!solver_.solve(working_)) return false;
        inverse_.refresh(solver_, working_);
        return true;
    };
    const Eigen::VectorXd* beta = nullptr;
    double SSE = 0.0, err = 0.0, cond = 1.0, fitted_err = 0.0;
    bool fresh = inverse_.stale(working_);
    if (!fresh) {
        ++stats_.updated_sides;
        const SideInverse::Fit fit = inverse_.fit(Syy, frame_.node_ridge);
        beta = &inverse_.slopes();
        SSE = fit.SSE, err = fit.err, cond = inverse_.conditioning(), fitted_err = fit.fitted_err;
    }
    double d2 = inf;
    if (!fresh && dense_clip_->valid()) d2 = dense_clip_->distance2(working_, *beta);
    // A reference is made again once its band has cost as many row visits as a pass over the side.
    const bool worn = band_visits_ > dense_clip_->rows();
    if (fresh || !dense_clip_->covers(d2) || worn) {
        // A new clip reference at this side, from its own solve.
        if (!solve_afresh()) {
            inverse_.invalidate();
            dense_clip_->invalidate();
            return exact_side_(rows);
        }
        beta = &solver_.slopes();
        SSE = solver_.unclipped_SSE(), err = 0.0, cond = solver_.conditioning(), fitted_err = 0.0;
        d2 = dense_clip_->valid() && !worn ? dense_clip_->distance2(working_, *beta) : inf;
    }
    double clipped;
    if (dense_clip_->covers(d2)) {
        clipped = dense_clip_->clipped(working_, *beta, SSE, d2, band_visits_);
    } else {
        band_visits_ = 0;
        Eigen::VectorXd diagonal(q_);
        for (Eigen::Index c = 0; c < q_; ++c) diagonal(c) = working_.comoment(c, c) + solver_.ridge();
        const double nu = inverse_bound(working_, diagonal);
        ++stats_.residual_passes;
        stats_.pass_rows += working_.count();
        stats_.pass_rows_full += working_.count();
        clipped = dense_clip_->reset(rows, working_, *beta, solver_.ridge(), nu);
    }
    // The clipped sum moves with the fitted values: by at most 2√(F·E) + E for a change E in them.
    const double clip_err = 2.0 * std::sqrt(clipped * fitted_err) + fitted_err +
                            (clipped < SSE ? 16.0 * eps * static_cast<double>(working_.count()) * SSE : 0.0);
    return fitted(clipped, err + clip_err, cond, working_, *beta);
}

void SideScanner::evaluate(ScanKind kind, const std::vector<ScanRequest>& requests) {
    if (requests.empty()) return;
    const Eigen::Index nb = block_count();
    start(kind, moments_);
    bound_diagonal_.resize(0);
    Eigen::Index absorbed = 0, last_target = -1;
    bool active = false;
    std::size_t next = 0;
    const SideView* last = nullptr;
    const auto needs = [](const SideView& v) { return v.wanted && v.state != SideView::State::exact; };
    const auto wanted_upto = [&](Eigen::Index upto) {
        for (std::size_t r = next; r < requests.size() && target(kind, requests[r]) <= upto; ++r)
            if (needs(*requests[r].view)) return true;
        return false;
    };
    const auto serve_at = [&](Eigen::Index at) {
        for (; next < requests.size() && target(kind, requests[next]) == at; ++next) {
            SideView& view = *requests[next].view;
            if (!needs(view)) continue;
            view.result = last_target == at ? last->result : fit_side(kind, at);
            view.state = SideView::State::exact;
            last = &view, last_target = at;
        }
    };
    for (Eigen::Index s = 0; s <= nb; ++s) {
        const Eigen::Index i = kind.forward ? s : nb - 1 - s;
        const Eigen::Index rows = s < nb ? block_end(i) - block_begin(i) : 0;
        if (!wanted_upto(absorbed + rows)) {
            active = false;
        } else if (!active) {
            working_ = moments_;
            exact_at_ = absorbed;
            inverse_.invalidate();
            dense_clip_->invalidate();
            active = true;
        }
        serve_at(absorbed);
        if (s == nb) break;
        for (Eigen::Index r = 0; r < rows; ++r) {
            if (active) {
                const Eigen::Index at = position(kind, absorbed);
                const double* row = rows_.row(at).data();
                if (inverse_.valid()) inverse_.add(row, working_);
                working_.add_light(row);
                if (dense_clip_->valid()) dense_clip_->add(at);
            }
            ++absorbed;
            serve_at(absorbed);
        }
        moments_.merge(blocks_[static_cast<std::size_t>(i)]);
    }
}

}  // namespace korva_free::tree
