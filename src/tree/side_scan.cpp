#include "tree/side_scan.hpp"

#include <algorithm>
#include <cmath>

#include "platform/linalg/symmetric_kernels.hpp"
#include "tree/split_search_fast.hpp"

namespace korva_free::tree {

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double inf = std::numeric_limits<double>::infinity();

// A checkpoint that bounded fewer sides than this costs more than fitting them: the scan then leaves
// its sides to be fitted one by one until it has grown by a quarter (small sides have high leverage
// and their bounds loosen fast).
constexpr Eigen::Index kShortRun = 8;

// A side this many rows or fewer after one fitted on its own is solved together with it: the rows it
// must join ahead cost less than a solve's waits.
constexpr Eigen::Index kSolveAhead = 4;

// Rows a clip reference follows one by one: a larger band serves longer between passes over the side,
// which cost about q·n, but every bound and fit near its radius visits it.
std::size_t band_rows(Eigen::Index q) { return q > kLargestUnrolledSize ? 128 : 32; }

}  // namespace

SideScanner::SideScanner(Eigen::Index q, const RowMatrix& rows, ExactSide exact_side, SplitSearchStats& stats)
    : q_(q), rows_(rows), exact_side_(std::move(exact_side)), stats_(stats), moments_(q + 1), side_(q + 1),
      light_(q + 1), solver_(q), ahead_solver_(q), ahead_(q + 1), block_fits_(q), beta_(q) {}

void SideScanner::begin_column(const ColumnFrame& frame) {
    frame_ = frame;
    bound_clip_.emplace(q_, rows_, frame.lower, frame.upper, band_rows(q_));
    fit_clip_.emplace(q_, rows_, frame.lower, frame.upper, band_rows(q_));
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
    const double qd = static_cast<double>(q_);
    work_ += qd * qd * qd / 6.0 + 2.0 * qd * qd;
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
    double clipped = SSE, offset = 0.0;
    // The scan's clip reference serves while this fit and the next ones stay well within its radius;
    // otherwise it is made again here.
    const double d2 = bound_clip_->valid() ? bound_clip_->distance2(m, beta) : inf;
    clip_is_fit_ = false;
    if (bound_clip_->covers(4.0 * d2) && bound_visits_ <= bound_clip_->rows()) {
        clipped = bound_clip_->clipped(m, beta, SSE, d2, bound_visits_);
        offset = d2;
    } else if (margin > 0.0) {
        // No row of the side is clipped: the box's corners bound every row's leverage, loosely, with no pass.
        bound_clip_->reset_inside(m, beta, ridge, nu, margin, 1.0 / static_cast<double>(n) + nu * reach);
        bound_visits_ = 0;
        clip_is_fit_ = true;
    } else {
        ++stats_.residual_passes;
        stats_.pass_rows += n;
        work_ += 3.0 * qd * static_cast<double>(n);
        clipped = bound_clip_->reset(side_rows(kind, absorbed), m, beta, ridge, nu);
        bound_visits_ = 0;
        clip_is_fit_ = true;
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
    f.clip_offset = offset;
    return f;
}

void SideScanner::bound(ScanKind kind, const std::vector<ScanRequest>& requests, double slack, double tolerance) {
    if (q_ == 0 || requests.empty()) return;  // mean fits cost nothing to evaluate
    const Eigen::Index nb = block_count();
    start(kind, moments_);
    bound_diagonal_.resize(0);
    bound_clip_->invalidate();
    // The target's own moments follow every row; the columns' merge at block boundaries.
    double n_w = static_cast<double>(moments_.count()), mean_w = moments_.mean(q_), m2_w = moments_.comoment(q_, q_);
    Eigen::Index absorbed = 0, retry_at = 0, served = 0;
    bool bounding = false;
    std::size_t next = 0;
    const auto needs = [&](const SideView& v) { return v.state != SideView::State::exact; };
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
                SideBounds& v = view.bounds;
                v = {std::max(v.SSE_lo, b.SSE_lo), std::min(v.SSE_hi, b.SSE_hi), std::min(v.R2_hi, R2_hi)};
            } else {
                view.state = SideView::State::bounded;
                view.bounds = {b.SSE_lo, b.SSE_hi, R2_hi};
            }
        }
    };
    for (Eigen::Index s = 0; s <= nb; ++s) {
        const Eigen::Index i = kind.forward ? s : nb - 1 - s;
        const Eigen::Index rows = s < nb ? block_end(i) - block_begin(i) : 0;
        if (!wanted_upto(absorbed + rows)) {
            bounding = false;  // nothing to bound here: no run to carry
        } else {
            bool due = bounding ? run_.due(run_.delta(), tolerance, slack)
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
        // The block's rows placed at once (the checkpoint and the clip reference change only between
        // blocks); they join one by one, in the scan's order.
        const Eigen::Index lo = block_begin(i);
        const bool placing = bounding || bound_clip_->valid();
        if (placing) {
            placed_.resize(static_cast<std::size_t>(rows));
            bound_clip_->place_range(lo, lo + rows, placed_.data());
            work_ += 3.0 * static_cast<double>(q_) * static_cast<double>(rows);
        }
        if (bounding && !clip_is_fit_) {
            const CheckpointFit& f = run_.fit();
            fits_.resize(static_cast<std::size_t>(rows));
            linalg::row_fits(rows_.row(lo).data(), rows, q_ + 1, q_, f.mean_z.data(), f.mean_w, f.beta.data(),
                             fits_.data());
            work_ += 2.0 * static_cast<double>(q_) * static_cast<double>(rows);
        }
        for (Eigen::Index r = 0; r < rows; ++r) {
            const Eigen::Index at = position(kind, absorbed);
            const std::size_t k = static_cast<std::size_t>(at - lo);
            const double* row = rows_.row(at).data();
            if (bounding) {
                run_.add(row, clip_is_fit_ ? placed_[k].t : fits_[k], at, placed_[k]);
                work_ += 2.0 * static_cast<double>(q_);
            } else if (placing) {
                bound_clip_->keep(at, placed_[k]);  // cheaper than a pass over the side when it serves again
            }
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

void SideScanner::reset_fit_clip(ScanKind kind, Eigen::Index absorbed, const RunningMoments& m, double& clipped) {
    const Eigen::VectorXd& beta = solver_.slopes();
    Eigen::VectorXd diagonal(q_);
    for (Eigen::Index c = 0; c < q_; ++c) diagonal(c) = m.comoment(c, c) + solver_.ridge();
    const double nu = inverse_bound(m, diagonal);
    ++stats_.residual_passes;
    stats_.pass_rows += m.count();
    work_ += 3.0 * static_cast<double>(q_) * static_cast<double>(m.count());
    clipped = fit_clip_->reset(side_rows(kind, absorbed), m, beta, solver_.ridge(), std::isfinite(nu) ? nu : 1e300);
    clip_objective_ = solver_.unclipped_SSE() + solver_.ridge() * beta.squaredNorm();
    clip_ridge_ = solver_.ridge();
    clip_slopes_ = beta.squaredNorm();
    clip_gained_ = 0.0;
    band_visits_ = 0;
    clip_worn_ = false;
    clip_move_ = 0.0;
}

SideResult SideScanner::fit_alone(ScanKind kind, Eigen::Index absorbed, const RunningMoments& m) {
    const SideRows rows = side_rows(kind, absorbed);
    ++stats_.side_fits;
    if (q_ == 0) return fitted(m.comoment(q_, q_), 0.0, 1.0, m, solver_.slopes());
    const double qd = static_cast<double>(q_);
    work_ += qd * qd * qd / 6.0 + 2.0 * qd * qd;
    if (!solve_side(absorbed, m)) {
        fit_clip_->invalidate();
        return exact_side_(rows);
    }
    const Eigen::VectorXd& beta = solver_.slopes();
    const double SSE = solver_.unclipped_SSE();
    const double d2 = fit_clip_->valid() ? fit_clip_->distance2(m, beta) : inf;
    double clipped;
    // A reference is made again once its band has cost as many row visits as a pass over the side.
    if (fit_clip_->covers(d2) && band_visits_ <= fit_clip_->rows()) clipped = fit_clip_->clipped(m, beta, SSE, d2, band_visits_);
    else reset_fit_clip(kind, absorbed, m, clipped);
    const double rounding = clipped < SSE ? 16.0 * eps * static_cast<double>(m.count()) * SSE : 0.0;
    return fitted(clipped, rounding, solver_.conditioning(), m, beta);
}

bool SideScanner::solve_side(Eigen::Index absorbed, const RunningMoments& m) {
    if (solved_at_ == absorbed) {
        solved_at_ = -1;
        return solved_ok_;
    }
    if (ahead_at_ == absorbed) {
        ahead_at_ = -1;
        std::swap(solver_, ahead_solver_);
        return ahead_ok_;
    }
    return solver_.solve(m);
}

void SideScanner::solve_ahead(Eigen::Index absorbed, Eigen::Index r, Eigen::Index count,
                              const std::vector<ScanRequest>& requests, std::size_t next, std::size_t last,
                              ScanKind kind) {
    if (q_ == 0 || q_ > kLargestUnrolledSize || ahead_at_ == absorbed + r) return;
    const Eigen::Index here = absorbed + r;
    for (std::size_t j = next; j < last; ++j) {
        const Eigen::Index at = target(kind, requests[j]);
        const SideView& view = *requests[j].view;
        if (at == here || !view.wanted || view.state == SideView::State::exact) continue;
        // Its rows join a copy of the side's moments one by one, as they will join the side itself, so
        // the moments solved ahead are the very ones it will have.
        if (at - here > kSolveAhead || at > absorbed + count) return;
        ahead_ = side_;
        for (Eigen::Index s = r; s < at - absorbed; ++s) ahead_.add(rows_.row(positions_[static_cast<std::size_t>(s)]).data());
        const auto [first, second] = solver_.solve_two(side_, ahead_solver_, ahead_);
        solved_at_ = here, solved_ok_ = first;
        ahead_at_ = at, ahead_ok_ = second;
        return;
    }
}

void SideScanner::fit_block(ScanKind kind, Eigen::Index i, Eigen::Index absorbed,
                            const std::vector<ScanRequest>& requests, std::size_t first, std::size_t last) {
    const Eigen::Index stride = q_ + 1, present = frame_.present;
    const Eigen::Index count = i >= 0 ? block_end(i) - block_begin(i) : 0;
    positions_.clear();
    solved_at_ = ahead_at_ = -1;
    for (Eigen::Index r = 0; r < count; ++r) positions_.push_back(position(kind, absorbed + r));
    // The exact moments of the side that has gained the block's first r rows.
    const double dd = static_cast<double>(q_ + 1);
    work_ += dd * dd * dd / 6.0 + 1.3 * dd * dd * static_cast<double>(count);
    const auto side_at = [&](Eigen::Index r) -> const RunningMoments& {
        work_ += 0.5 * dd * dd * static_cast<double>(r);
        side_ = moments_;
        const Eigen::Index begin = kind.forward ? absorbed : present - absorbed - r;
        side_.add_block(rows_.row(begin).data(), r, stride);
        return side_;
    };
    // Every side of the block from the start's factorisation, where that solve is one turbosolve would
    // make without a notice for any of them (their pivots only grow, their diagonal stays below the
    // block end's).
    bool shared = q_ > kLargestUnrolledSize && moments_.count() > 2 * (q_ + 1) && solver_.solve(moments_);
    double ridge_end = 0.0, scale = 0.0, ridge_share = 0.0;
    if (shared) {
        const RunningMoments* block = i >= 0 ? &blocks_[static_cast<std::size_t>(i)] : nullptr;
        const double na = static_cast<double>(moments_.count()), nb = block ? static_cast<double>(block->count()) : 0.0;
        Eigen::VectorXd end_diagonal(q_), diagonal(q_);
        double diagonal_sum = 0.0;
        for (Eigen::Index c = 0; c < q_; ++c) {
            double e = moments_.comoment(c, c);
            if (block) {
                const double delta = block->mean(c) - moments_.mean(c);
                e += block->comoment(c, c) + na * nb / (na + nb) * delta * delta;
            }
            end_diagonal(c) = e;
            diagonal_sum += e;
            diagonal(c) = moments_.comoment(c, c) + solver_.ridge();
        }
        ridge_end = 1e-12 * (diagonal_sum / static_cast<double>(q_));
        end_diagonal.array() += ridge_end;
        shared = solver_.least_pivot_share(end_diagonal) >= kMinPivotShare;
        const double nu = shared ? inverse_bound(moments_, diagonal) : inf;
        shared = shared && std::isfinite(nu);
        if (shared) {
            const double w_size = std::max(std::abs(moments_.lo(q_)), std::abs(moments_.hi(q_))) +
                                  (block ? std::max(std::abs(block->lo(q_)), std::abs(block->hi(q_))) : 0.0);
            scale = std::abs(frame_.shift_y) + 2.0 * w_size;
            for (Eigen::Index c = 0; c < q_; ++c) {
                const double z_size = std::max(std::abs(moments_.lo(c)), std::abs(moments_.hi(c))) +
                                      (block ? std::max(std::abs(block->lo(c)), std::abs(block->hi(c))) : 0.0);
                scale += 2.0 * std::abs(solver_.slopes()(c)) * (std::abs((*frame_.shift)(c)) + z_size);
            }
            ridge_share = 2.0 * ridge_end * nu / diagonal.minCoeff();
            block_fits_.extend(solver_, moments_, rows_, positions_);
            // Made again before the fits outrun it: once they have moved half its radius.
            if (!fit_clip_->valid() || clip_worn_ || !fit_clip_->covers(2.0 * clip_move_)) {
                double unused;
                reset_fit_clip(kind, absorbed, moments_, unused);
            }
        }
    }
    const double cond = shared ? solver_.conditioning() : 1.0;
    double n_w = static_cast<double>(moments_.count()), mean_w = moments_.mean(q_), m2_w = moments_.comoment(q_, q_);
    std::size_t next = first;
    const SideView* last_view = nullptr;
    Eigen::Index last_target = -1;
    Eigen::Index side_rows = 0;  // the block's rows the side's moments hold, without the shared factorisation
    const auto shared_fit = [&](Eigen::Index r, SideResult& out) {
        const double G = block_fits_.objective(static_cast<std::size_t>(r));
        const double growth = block_fits_.growth(static_cast<std::size_t>(r));
        if (!(growth <= 1e3)) return false;
        const double nd = n_w;
        const double err = 128.0 * eps * (1.0 + std::sqrt(cond)) * (m2_w + G) * growth +
                           64.0 * eps * nd * scale * (std::sqrt(G / nd) + 64.0 * eps * scale) + ridge_share * m2_w;
        // Clipping lowers the sum by an amount the clip reference bounds while the fit moved from its
        // reference by less than its radius.
        const double move = clip_objective_ + clip_gained_ + (ridge_end - clip_ridge_) * clip_slopes_ - (G - err);
        clip_move_ = std::max(clip_move_, move);
        if (!fit_clip_->covers(move)) {
            clip_worn_ = true;
            return false;
        }
        ++stats_.updated_sides;
        ++stats_.side_fits;
        out = SideResult{};
        out.SSE = G;
        out.err = err;
        if (fit_clip_->largest_correction(move) > 0.0) {
            // Some row may be clipped: this side's own slopes place every row the reference cannot.
            block_fits_.slopes(static_cast<std::size_t>(r), beta_);
            const double d2 = fit_clip_->distance2(light_, beta_);
            out.SSE = fit_clip_->clipped(light_, beta_, G, std::min(d2, move), band_visits_);
            // Its slopes are those of the start's ridge: the fitted values move by at most √E from the
            // reference's own.
            const double gap = std::max(ridge_end - solver_.ridge(), 0.0);
            const double E = gap * gap * beta_.squaredNorm() / (4.0 * solver_.ridge() + 1e-300) + err;
            out.err += 2.0 * std::sqrt(out.SSE * E) + E + 16.0 * eps * nd * G;
        }
        const double G_ = out.SSE;
        const double ybar = frame_.shift_y + mean_w;
        const double sst_err = 4.0 * nd * eps * m2_w +
                               4.0 * eps * std::sqrt(nd * m2_w) * (std::abs(frame_.shift_y) + frame_.target_size + std::abs(ybar));
        if (m2_w - sst_err > 0.0) {
            out.R2_lo = 1.0 - (G_ + out.err) / (m2_w - sst_err);
            out.R2_hi = 1.0 - std::max(G_ - out.err, 0.0) / (m2_w + sst_err);
        }
        return true;
    };
    const auto serve = [&](Eigen::Index r) {
        for (; next < last && target(kind, requests[next]) == absorbed + r; ++next) {
            SideView& view = *requests[next].view;
            if (!view.wanted || view.state == SideView::State::exact) continue;
            if (last_target == absorbed + r) {
                view.result = last_view->result;
            } else if (!shared) {
                solve_ahead(absorbed, r, count, requests, next + 1, last, kind);
                view.result = fit_alone(kind, absorbed + r, side_);
                // The side's moments move on to those made ahead: its rows up to there have joined.
                if (ahead_at_ > absorbed + r) {
                    std::swap(side_, ahead_);
                    side_rows = ahead_at_ - absorbed;
                }
            } else if (!shared_fit(r, view.result)) {
                view.result = fit_alone(kind, absorbed + r, side_at(r));
            }
            view.state = SideView::State::exact;
            last_view = &view, last_target = absorbed + r;
        }
    };
    // Without the shared factorisation the side's moments follow row by row; with it, their means.
    if (!shared) side_ = moments_;
    else light_ = moments_;
    serve(0);
    unsigned long placed_version = 0;
    Eigen::Index placed_lo = 0;
    for (Eigen::Index r = 0; r < count; ++r) {
        const Eigen::Index at = positions_[static_cast<std::size_t>(r)];
        const double w = rows_(at, q_);
        // Once the block's last side is served, its rows only join the clip reference.
        if (next < last) {
            if (!shared) {
                if (r >= side_rows) side_.add(rows_.row(at).data());
            } else {
                light_.add_light(rows_.row(at).data());
            }
        }
        if (fit_clip_->valid()) {
            // The rest of the block placed at once, again whenever the reference is made anew.
            if (placed_version != fit_clip_->version()) {
                const Eigen::Index lo = kind.forward ? absorbed + r : present - absorbed - count;
                const Eigen::Index hi = kind.forward ? absorbed + count : present - absorbed - r;
                placed_.resize(static_cast<std::size_t>(hi - lo));
                fit_clip_->place_range(lo, hi, placed_.data());
                work_ += 3.0 * static_cast<double>(q_) * static_cast<double>(hi - lo);
                placed_lo = lo;
                placed_version = fit_clip_->version();
            }
            const ClipReference::Placement& p = placed_[static_cast<std::size_t>(at - placed_lo)];
            fit_clip_->keep(at, p);
            clip_gained_ += (w - p.t) * (w - p.t);
        }
        n_w += 1.0;
        const double dw = w - mean_w;
        mean_w += dw / n_w;
        m2_w += dw * (w - mean_w);
        serve(r + 1);
    }
}

void SideScanner::evaluate(ScanKind kind, const std::vector<ScanRequest>& requests) {
    if (requests.empty()) return;
    const Eigen::Index nb = block_count();
    start(kind, moments_);
    bound_diagonal_.resize(0);
    fit_clip_->invalidate();
    // The scan ends with the last side it must fit: the rows after it would only join the clip reference.
    std::size_t end = requests.size();
    while (end > 0 && !(requests[end - 1].view->wanted && requests[end - 1].view->state != SideView::State::exact)) --end;
    Eigen::Index absorbed = 0;
    std::size_t next = 0;
    for (Eigen::Index s = 0; s <= nb && next < end; ++s) {
        const Eigen::Index i = s < nb ? (kind.forward ? s : nb - 1 - s) : -1;
        const Eigen::Index rows = i >= 0 ? block_end(i) - block_begin(i) : 0;
        // The requests whose sides end in this block (or at the scan's start).
        std::size_t last = next;
        bool wanted = false;
        for (; last < requests.size() && target(kind, requests[last]) <= absorbed + rows; ++last) {
            const SideView& v = *requests[last].view;
            wanted = wanted || (v.wanted && v.state != SideView::State::exact);
        }
        if (wanted) {
            fit_block(kind, i, absorbed, requests, next, last);
        } else if (fit_clip_->valid()) {
            // Its rows join the clip reference: cheaper than a pass over the side when it serves again.
            const Eigen::Index lo = block_begin(i);
            placed_.resize(static_cast<std::size_t>(rows));
            fit_clip_->place_range(lo, lo + rows, placed_.data());
            for (Eigen::Index r = 0; r < rows; ++r) {
                const Eigen::Index at = position(kind, absorbed + r);
                const ClipReference::Placement& p = placed_[static_cast<std::size_t>(at - lo)];
                fit_clip_->keep(at, p);
                clip_gained_ += (rows_(at, q_) - p.t) * (rows_(at, q_) - p.t);
            }
            work_ += 3.0 * static_cast<double>(q_) * static_cast<double>(rows);
        }
        next = last;
        if (i < 0) break;
        moments_.merge(blocks_[static_cast<std::size_t>(i)]);
        absorbed += rows;
    }
}

}  // namespace korva_free::tree
