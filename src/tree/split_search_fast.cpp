// The production split search. The node is fitted once; each column's rows are laid out in sorted
// order (centred on the node's means) and its candidates' sides scanned from both ends (side_scan.hpp).
// The scans fit sides exactly at sparse checkpoints and bound the sides between; a candidate whose
// bounds prove that it can neither beat the best reduction found in earlier columns nor stop the
// search needs no fit of its own. The others' sides are fitted from running moments with slopes kept
// by rank-one updates.
//
// The result is the one the reference search gives: every fast reduction carries an error bound, and
// the candidates that could still be the earliest best (or could stop the search) are rescored from
// scratch, as is the winner, whose record is therefore the reference's to the last bit. A side whose
// system is too ill-conditioned to be sure that turbosolve takes the same route goes to turbosolve,
// and its notices are written in search order as the reference writes them.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <ostream>
#include <sstream>
#include <string>

#include "model/imputation.hpp"
#include "model/shared_routines.hpp"
#include "tree/side_scan.hpp"
#include "tree/split_candidates.hpp"
#include "tree/split_search_fast.hpp"

namespace korva_free::tree {

SplitSearchStats& SplitSearchStats::operator+=(const SplitSearchStats& other) {
    candidates += other.candidates;
    skipped += other.skipped;
    side_fits += other.side_fits;
    checkpoints += other.checkpoints;
    updated_sides += other.updated_sides;
    bounded_sides += other.bounded_sides;
    residual_passes += other.residual_passes;
    pass_rows += other.pass_rows;
    exact_sides += other.exact_sides;
    exact_candidates += other.exact_candidates;
    max_error_ratio = std::max(max_error_ratio, other.max_error_ratio);
    delegated = delegated || other.delegated;
    return *this;
}

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double kHugeValue = 1e150;
constexpr double kTinySpread = 1e-100;
// A side's bound may be looser than its fit by this share of the best reduction found so far: the
// candidates far below that best are settled all the same, with fewer checkpoints.
constexpr double kSlackShare = 0.4;
// A checkpoint is due once the bounds of the sides after it would be loose by more than this many times
// its residual variance (and by more than the slack).
constexpr double kCheckpointTolerance = 16.0;
// A column with no more candidates than this is fitted without bounds.
constexpr std::size_t kFewCandidates = 64;
// Layouts up to this size are moved in place from one column's order to the next.
constexpr double kInPlaceLayoutBytes = 32.0 * 1024 * 1024;
// How many rows ahead a gathered layout asks for its source rows.
constexpr Eigen::Index kGatherAhead = 16;
using Index = Eigen::Index;

struct ExactScore {
    double SSE_red = 0.0, R2_left = 0.0, R2_right = 0.0;
};

// One per admissible threshold and split type of the column being searched.
struct Candidate {
    SearchPosition position;
    bool skipped = false;
    double threshold = kMissingSplitThreshold;
    Index k = 0;  // present rows on the side that holds the smaller values
    SideView left{}, right{};
};

// A candidate the search scored before it ended.
struct Scored {
    SearchPosition position;
    double threshold = 0.0;
    double SSE_red = 0.0;
    double err = 0.0;
    std::optional<ExactScore> exact{};
    double lower() const { return exact ? exact->SSE_red : SSE_red - err; }
    double upper() const { return exact ? exact->SSE_red : SSE_red + err; }
};

// The ends of a side's sum of squares and the upper end of its R² (nothing known of an open side but
// that its sum of squares is not negative).
double least_SSE(const SideView& v) {
    switch (v.state) {
        case SideView::State::exact: return v.result.SSE - v.result.err;
        case SideView::State::bounded: return v.bounds.SSE_lo;
        default: return 0.0;
    }
}
double largest_SSE(const SideView& v) {
    switch (v.state) {
        case SideView::State::exact: return v.result.SSE + v.result.err;
        case SideView::State::bounded: return v.bounds.SSE_hi;
        default: return inf;
    }
}
double largest_R2(const SideView& v) {
    switch (v.state) {
        case SideView::State::exact: return v.result.R2_hi;
        case SideView::State::bounded: return v.bounds.R2_hi;
        default: return inf;
    }
}

class FastSearch {
public:
    FastSearch(const SplitSettings& settings, const NodeRows& node, std::ostream& notices)
        : settings_(settings), node_(node), m_(node.dataset.rows()),
          min_samples_(static_cast<Index>(node.num_features()) + 1), verbose_(settings.scoring.verboseCV > 0),
          L_(settings.scoring.YLB_root0), U_(settings.scoring.YUB_root0), notices_(notices) {}

    SplitSearchReport run() {
        SplitSearchReport report;
        if (m_ < 2 * (min_samples_ + 1)) return report;  // no side can be large enough
        if (!prepare_node()) {
            report.split = best_split_reference(settings_, node_, notices_);
            report.stats.delegated = true;
            return report;
        }
        for (int j = 0; j < node_.num_features(); ++j)
            if (search_column(j)) break;
        report.split = winner();
        report.stats = stats_;
        return report;
    }

private:
    // The node's filled predictors, its non-constant columns, its own fit and the centred layout.
    bool prepare_node() {
        // The filled predictors live only here: the centred layout holds what the scans read, and an
        // exact fit fills its own rows.
        const Eigen::MatrixXd X = filled_predictors(settings_.scoring, node_.dataset);
        y_ = node_.dataset.col(node_.dataset.cols() - 1);
        // Non-finite cells, or magnitudes whose squares overflow: the reference's arithmetic decides.
        if (!X.allFinite() || !y_.allFinite()) return false;
        if (X.size() > 0 && X.cwiseAbs().maxCoeff() > kHugeValue) return false;
        if (y_.cwiseAbs().maxCoeff() > kHugeValue) return false;
        nc_ = model::non_constant_cols(X);
        // So does a target whose squared spread nears the underflow range, where rounding is no longer
        // relative (the columns' sums of squares send such sides to turbosolve on their own).
        const double spread = y_.size() > 0 ? y_.maxCoeff() - y_.minCoeff() : 0.0;
        if (spread > 0.0 && spread < kTinySpread) return false;
        q_ = static_cast<Index>(nc_.size());
        {
            std::ostringstream notice;
            BlockFit node = process_node(settings_.scoring, nc_, X, y_, notice);
            node_betas_ = std::move(node.betas);
            SSE_parent_ = model::SSE(y_, node.fitted);
            node_notice_ = notice.str();
        }
        shift_.resize(q_);
        for (Index c = 0; c < q_; ++c) shift_(c) = X.col(nc_[static_cast<std::size_t>(c)]).mean();
        shift_y_ = y_.mean();
        P_.resize(m_, q_ + 1);
        for (Index i = 0; i < m_; ++i) {
            for (Index c = 0; c < q_; ++c) P_(i, c) = X(i, nc_[static_cast<std::size_t>(c)]) - shift_(c);
            P_(i, q_) = y_(i) - shift_y_;
        }
        perm_.resize(static_cast<std::size_t>(m_));
        std::iota(perm_.begin(), perm_.end(), Index{0});
        where_ = perm_;
        // What bounds every side of the node: the diagonal of its own centred system (a side's is never
        // larger) and that system's ridge.
        node_diagonal_.resize(q_);
        for (Index c = 0; c < q_; ++c) node_diagonal_(c) = P_.col(c).squaredNorm();
        node_ridge_ = q_ > 0 ? centred_ridge_penalty(node_diagonal_.data(), q_, 1) : 0.0;
        node_diagonal_.array() += node_ridge_;
        node_pos_.assign(static_cast<std::size_t>(node_.reference.rows()), -1);
        for (Index i = 0; i < m_; ++i) node_pos_[static_cast<std::size_t>(node_.rows[static_cast<std::size_t>(i)])] = i;
        target_size_ = P_.col(q_).cwiseAbs().maxCoeff();
        scanner_.emplace(q_, P_, [this](const SideRows& rows) { return exact_side(rows); }, stats_);
        return true;
    }

    // Scores column j's candidates in search order; true when one of them ends the search.
    bool search_column(int j) {
        const std::vector<Index>& order = node_.sorted.at(static_cast<std::size_t>(j));
        Index r = 0, present = 0;
        values_.resize(m_);
        next_perm_.resize(static_cast<std::size_t>(m_));
        // Plain pointers: the stores below cannot then make the compiler read the members again.
        const Index* position = node_pos_.data();
        const double* column_values = node_.reference.col(j).data();
        Index* perm = next_perm_.data();
        double* values = values_.data();
        for (Index ref_row : order) {
            const Index i = position[ref_row];
            if (i < 0) continue;
            perm[r] = i;
            values[r] = column_values[ref_row];
            if (!std::isnan(values[r])) ++present;
            ++r;
        }
        const ColumnThresholds column = column_thresholds(values_, model::is_categorical(j, settings_.catvar),
                                                          node_.num_features(), node_.in_cv, node_.depth,
                                                          settings_.max_depth);
        if (!column.offers_candidates) return false;
        lay_out(next_perm_);
        present_ = present;
        enumerate(j, column);
        scan_sides();
        return combine();
    }

    // Moves the rows of the layout so that its row r holds node row `order[r]`. A layout that fits in
    // cache is permuted in place, each cycle followed once with one row set aside; a larger one is
    // gathered into a second matrix, as the in-place moves' scattered writes then cost more.
    void lay_out(const std::vector<Index>& order) {
        const auto source = [&](Index r) { return where_[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])]; };
        if (static_cast<double>(P_.size()) * sizeof(double) > kInPlaceLayoutBytes) {
            spare_.resize(m_, q_ + 1);
            // Its rows are read in no order: each is asked for well before it is copied, so that the
            // memory's latency overlaps the copies.
            const Index width = q_ + 1;
            for (Index r = 0; r < m_; ++r) {
                if (r + kGatherAhead < m_) {
                    const double* ahead = P_.row(source(r + kGatherAhead)).data();
                    for (Index c = 0; c < width; c += 8) __builtin_prefetch(ahead + c);
                    __builtin_prefetch(ahead + width - 1);
                }
                spare_.row(r) = P_.row(source(r));
            }
            P_.swap(spare_);  // the scanner reads P_ itself, which now holds the new layout
        } else {
            moved_.assign(static_cast<std::size_t>(m_), 0);
            for (Index start = 0; start < m_; ++start) {
                if (moved_[static_cast<std::size_t>(start)]) continue;
                if (source(start) == start) {
                    moved_[static_cast<std::size_t>(start)] = 1;
                    continue;
                }
                spare_row_ = P_.row(start);
                for (Index r = start;;) {
                    moved_[static_cast<std::size_t>(r)] = 1;
                    const Index s = source(r);
                    if (s == start) {
                        P_.row(r) = spare_row_;
                        break;
                    }
                    P_.row(r) = P_.row(s);
                    r = s;
                }
            }
        }
        perm_ = order;
        for (Index r = 0; r < m_; ++r) where_[static_cast<std::size_t>(perm_[static_cast<std::size_t>(r)])] = r;
    }

    // The admissible candidates of column j in search order, with the stopping rule of each type.
    void enumerate(int j, const ColumnThresholds& column) {
        cands_.clear();
        const Index missing = m_ - present_;
        const auto admissible = [&](Index left) { return left > min_samples_ && m_ - left > min_samples_; };
        if (column.has_missing && admissible(missing))
            cands_.push_back({.position = {j, 1, 0}, .threshold = kMissingSplitThreshold, .k = 0});
        const std::vector<int> types = column.has_missing ? std::vector<int>{2, 3} : std::vector<int>{2};
        // At once to the column's most, rather than by doubling: the records are the search's largest block.
        cands_.reserve(1 + types.size() * column.thresholds.size());
        for (int type : types) {
            Index k = 0;
            for (std::size_t t = 0; t < column.thresholds.size(); ++t) {
                const double threshold = column.thresholds[t];
                while (k < present_ && values_(k) <= threshold) ++k;
                const Index left = type == 2 ? k : missing + k;
                if (admissible(left))
                    cands_.push_back({.position = {j, type, static_cast<int>(t)}, .threshold = threshold, .k = k});
                else if (m_ - left <= min_samples_)
                    break;
            }
        }
    }

    // The four scans of the column: bound every side, settle what the bounds can, fit the rest.
    void scan_sides() {
        for (auto& requests : requests_) requests.clear();
        for (Candidate& c : cands_) {
            switch (c.position.split_type) {
                case 1:
                    requests_[kinds[1].index()].push_back({0, &c.left});
                    requests_[kinds[2].index()].push_back({0, &c.right});
                    break;
                case 2:
                    requests_[kinds[0].index()].push_back({c.k, &c.left});
                    requests_[kinds[3].index()].push_back({c.k, &c.right});
                    break;
                default:
                    requests_[kinds[1].index()].push_back({c.k, &c.left});
                    requests_[kinds[2].index()].push_back({c.k, &c.right});
                    break;
            }
        }
        // Each split type adds its sides by ascending k, so a scan's requests are mostly in order or in
        // reverse order already: the stable sort is needed only where types meet out of order.
        const auto by_k = [](const ScanRequest& a, const ScanRequest& b) { return a.k < b.k; };
        const auto by_k_desc = [](const ScanRequest& a, const ScanRequest& b) { return a.k > b.k; };
        const auto not_rising = [](const ScanRequest& a, const ScanRequest& b) { return a.k >= b.k; };
        for (const ScanKind& kind : kinds) {
            auto& requests = requests_[kind.index()];
            const auto begin = requests.begin(), end = requests.end();
            if (kind.forward) {
                if (!std::is_sorted(begin, end, by_k)) std::stable_sort(begin, end, by_k);
            } else if (!std::is_sorted(begin, end, by_k_desc)) {
                // Strictly ascending reverses into the stable order; ties would not.
                if (std::adjacent_find(begin, end, not_rising) == end) std::reverse(begin, end);
                else std::stable_sort(begin, end, by_k_desc);
            }
        }
        scanner_->begin_column({.present = present_,
                                .total = m_,
                                .lower = L_ - shift_y_,
                                .upper = U_ - shift_y_,
                                .shift_y = shift_y_,
                                .shift = &shift_,
                                .node_diagonal = &node_diagonal_,
                                .node_ridge = node_ridge_,
                                .target_size = target_size_});
        // Bounds pay only where what they settle would have cost more to fit than they cost: a column
        // where they did not leaves the next ones to the fits alone, and every eighth column tries again.
        const bool bounding = cands_.size() > kFewCandidates && (bounds_pay_ || ++columns_unbounded_ % 8 == 0);
        const double work_before = scanner_->work();
        if (bounding) {
            for (const ScanKind& kind : kinds)
                scanner_->bound(kind, requests_[kind.index()], kSlackShare * std::max(floor_, 0.0),
                                kCheckpointTolerance);
            provisional_ = provisional_floor();
        } else {
            provisional_ = {floor_, -1};
        }
        long skipped = 0;
        for (Candidate& c : cands_) {
            skipped += settle(c, provisional_.value);
            c.left.wanted = !c.skipped && c.left.state != SideView::State::exact;
            c.right.wanted = !c.skipped && c.right.state != SideView::State::exact;
        }
        const double work_bounds = scanner_->work() - work_before;
        for (const ScanKind& kind : kinds) scanner_->evaluate(kind, requests_[kind.index()]);
        const double work_fits = scanner_->work() - work_before - work_bounds;
        const long fitted = static_cast<long>(cands_.size()) - skipped;
        if (fitted > static_cast<long>(kFewCandidates)) fit_cost_ = work_fits / static_cast<double>(fitted);
        // The first column meets no floor: what it settles says nothing of the bounds.
        if (bounding && floor_ > -inf && !cands_.empty()) {
            bounds_pay_ = static_cast<double>(skipped) * fit_cost_ > work_bounds;
            columns_unbounded_ = 0;
        }
    }

    // The column's best lower bound of a reduction, where it beats the earlier columns' floor, and the
    // candidate that gives it. It settles candidates only if the search reaches that candidate.
    struct Provisional {
        double value = -inf;
        long source = -1;  // −1: the earlier columns' floor itself
    };
    Provisional provisional_floor() const {
        Provisional p{floor_, -1};
        for (std::size_t i = 0; i < cands_.size(); ++i) {
            const Candidate& c = cands_[i];
            const double lower = SSE_parent_ - largest_SSE(c.left) - largest_SSE(c.right);
            if (lower > p.value) p = {lower, static_cast<long>(i)};
        }
        return p;
    }

    // Whether a candidate is settled by the bounds of its sides: it can neither stop the search nor
    // reach `floor`.
    bool settle(Candidate& c, double floor) {
        const double upper = SSE_parent_ - least_SSE(c.left) - least_SSE(c.right);
        const double margin = 1e-9 * (std::abs(SSE_parent_) + std::abs(floor)) + 1e-300;
        const bool cannot_stop = std::min(largest_R2(c.left), largest_R2(c.right)) <= settings_.stoppingR2;
        c.skipped = cannot_stop && upper < floor - margin;
        return c.skipped;
    }

    // The node positions of a side, ascending (the node order the reference cuts its sides in).
    std::vector<Index> node_positions(const SideRows& rows) const {
        std::vector<char> mark(static_cast<std::size_t>(m_), 0);
        for (Index r = rows.fixed_begin; r < rows.fixed_end; ++r) mark[static_cast<std::size_t>(perm_[static_cast<std::size_t>(r)])] = 1;
        for (Index r = rows.begin; r < rows.end; ++r) mark[static_cast<std::size_t>(perm_[static_cast<std::size_t>(r)])] = 1;
        std::vector<Index> out;
        for (Index i = 0; i < m_; ++i)
            if (mark[static_cast<std::size_t>(i)]) out.push_back(i);
        return out;
    }

    struct ExactSide {
        double SSE = 0.0, R2 = 0.0;
    };

    // Fits the side made of the node rows `positions` exactly as the scoring rules do.
    ExactSide exact_fit(const std::vector<Index>& positions, std::ostream& notices) const {
        // Filling is cell by cell, so the side's rows filled are the node's filled rows.
        const Eigen::MatrixXd side = node_.dataset(positions, Eigen::all);
        const Eigen::MatrixXd Xs = filled_predictors(settings_.scoring, side);
        const Eigen::VectorXd ys = side.col(side.cols() - 1);
        const BlockFit fit = process_node(settings_.scoring, nc_, Xs, ys, notices);
        const double SSE = model::SSE(ys, fit.fitted);
        return {SSE, 1.0 - SSE / fast_sst(ys)};
    }

    SideResult exact_side(const SideRows& rows) {
        ++stats_.exact_sides;
        std::ostringstream notice;
        const ExactSide side = exact_fit(node_positions(rows), notice);
        SideResult out;
        out.SSE = side.SSE;
        out.R2_lo = out.R2_hi = side.R2;
        if (!notice.str().empty()) {
            out.notice = static_cast<int>(side_notices_.size());
            side_notices_.push_back(notice.str());
        }
        return out;
    }

    static std::vector<Index> positions_where(const std::vector<char>& mask, bool keep) {
        std::vector<Index> out;
        for (std::size_t i = 0; i < mask.size(); ++i)
            if ((mask[i] != 0) == keep) out.push_back(static_cast<Index>(i));
        return out;
    }

    // The reference's reduction and R² of a candidate, to the last bit; its notices were written already.
    ExactScore exact_score(const SearchPosition& position, double threshold) {
        ++stats_.exact_candidates;
        std::ostringstream discarded;
        const std::vector<char> mask = left_mask(node_.dataset, position, threshold);
        const ExactSide left = exact_fit(positions_where(mask, true), discarded);
        const ExactSide right = exact_fit(positions_where(mask, false), discarded);
        return {SSE_parent_ - (left.SSE + right.SSE), left.R2, right.R2};
    }

    // Whether a fitted candidate stops the search: both sides' R² above stoppingR2, settled on the exact
    // score (kept as `rescored`) when their intervals straddle it.
    bool stops(const Candidate& c, std::optional<ExactScore>& rescored) {
        const double stop = settings_.stoppingR2;
        const SideResult &left = c.left.result, &right = c.right.result;
        if (std::min(left.R2_lo, right.R2_lo) > stop) return true;
        if (!(std::min(left.R2_hi, right.R2_hi) > stop)) return false;
        rescored = rescore(c.position, c.threshold, SSE_parent_ - (left.SSE + right.SSE), left.err + right.err);
        return std::min(rescored->R2_left, rescored->R2_right) > stop;
    }

    // Writes each candidate's notices, collects the scores of those that were fitted and applies the
    // early stop, in search order. A stop before the candidate the column's provisional floor came from
    // means that floor was never reached: the candidates up to the stop are settled again without it.
    bool combine() {
        // Rescoring happens only where a candidate's R² straddles stoppingR2: few candidates keep one.
        std::vector<std::pair<std::size_t, ExactScore>> rescored;
        std::size_t stop = cands_.size();
        for (std::size_t i = 0; i < cands_.size() && stop == cands_.size(); ++i) {
            if (cands_[i].skipped) continue;
            std::optional<ExactScore> exact;
            if (stops(cands_[i], exact)) stop = i;
            if (exact) rescored.emplace_back(i, *exact);
        }
        if (stop < cands_.size() && provisional_.source > static_cast<long>(stop)) {
            for (std::size_t i = 0; i <= stop; ++i) {
                Candidate& c = cands_[i];
                if (!c.skipped || settle(c, floor_)) continue;
                c.left.wanted = c.left.state != SideView::State::exact;
                c.right.wanted = c.right.state != SideView::State::exact;
            }
            for (const ScanKind& kind : kinds) scanner_->evaluate(kind, requests_[kind.index()]);
        }
        const std::size_t end = std::min(stop + 1, cands_.size());
        auto next_rescored = rescored.begin();
        for (std::size_t i = 0; i < end; ++i) {
            Candidate& c = cands_[i];
            ++stats_.candidates;
            if (verbose_) {
                if (!node_notice_.empty()) notices_ << node_notice_;
                for (const SideView* side : {&c.left, &c.right})
                    if (side->state == SideView::State::exact && side->result.notice >= 0)
                        notices_ << side_notices_[static_cast<std::size_t>(side->result.notice)];
            }
            if (c.skipped) {
                ++stats_.skipped;
                continue;
            }
            const SideResult &left = c.left.result, &right = c.right.result;
            Scored s{.position = c.position, .threshold = c.threshold};
            if (next_rescored != rescored.end() && next_rescored->first == i) s.exact = (next_rescored++)->second;
            s.SSE_red = SSE_parent_ - (left.SSE + right.SSE);
            s.err = left.err + right.err + 8.0 * eps * (std::abs(SSE_parent_) + left.SSE + right.SSE);
            keep(std::move(s));
        }
        return stop < cands_.size();
    }

    // Keeps a scored candidate while it may still be the winner; the floor only rises, so candidates
    // that fall below it are dropped for good.
    void keep(Scored s) {
        if (s.lower() > floor_) {
            floor_ = s.lower();
            if (++raises_ % 64 == 0)
                std::erase_if(scored_, [&](const Scored& kept) { return kept.upper() < floor_; });
        }
        if (s.upper() >= floor_) scored_.push_back(std::move(s));
    }

    ExactScore rescore(const SearchPosition& position, double threshold, double SSE_red, double err) {
        const ExactScore exact = exact_score(position, threshold);
        if (err > 0.0) stats_.max_error_ratio = std::max(stats_.max_error_ratio, std::abs(exact.SSE_red - SSE_red) / err);
        return exact;
    }

    // The earliest candidate of largest exact reduction: only those whose bound reaches the best lower
    // bound can be it, and they are rescored.
    std::optional<BestSplit> winner() {
        if (scored_.empty()) return std::nullopt;
        double floor = -inf;
        for (const Scored& s : scored_) floor = std::max(floor, s.lower());
        const Scored* best = nullptr;
        for (Scored& s : scored_) {
            if (!s.exact && s.SSE_red + s.err < floor) continue;
            if (!s.exact) s.exact = rescore(s.position, s.threshold, s.SSE_red, s.err);
            if (s.exact->SSE_red < floor) continue;
            if (!best || beats({s.exact->SSE_red, s.position}, {best->exact->SSE_red, best->position})) best = &s;
        }
        if (best) return record(*best);
        // Every exact reduction fell below a lower bound: an error bound failed to hold. The reference
        // decides (its notices were written already).
        stats_.delegated = true;
        std::ostringstream written;
        return best_split_reference(settings_, node_, written);
    }

    BestSplit record(const Scored& s) const {
        return update_best_split(s.position, s.threshold, left_mask(node_.dataset, s.position, s.threshold),
                                 node_.dataset, node_.rows, s.exact->SSE_red, node_betas_, s.exact->R2_left,
                                 s.exact->R2_right);
    }

    // The sides of the smaller values grow forward from nothing (type 2) or from the missing rows
    // (types 1 and 3); the sides of the larger values grow backward, without (types 1 and 3) or with
    // (type 2) the missing rows.
    static constexpr std::array<ScanKind, 4> kinds{ScanKind{true, false}, ScanKind{true, true},
                                                   ScanKind{false, false}, ScanKind{false, true}};

    const SplitSettings& settings_;
    NodeRows node_;
    Index m_;
    Index min_samples_;
    bool verbose_;
    double L_, U_;
    std::ostream& notices_;

    Eigen::VectorXd y_;
    std::vector<Index> nc_;
    Index q_ = 0;
    Eigen::VectorXd node_betas_;
    double SSE_parent_ = 0.0;
    std::string node_notice_;
    std::vector<std::string> side_notices_;  // what turbosolve printed for the sides it fitted itself
    Eigen::VectorXd shift_;
    double shift_y_ = 0.0;
    Eigen::VectorXd node_diagonal_;
    double node_ridge_ = 0.0, target_size_ = 0.0;
    RowMatrix P_;  // the centred node rows, laid out in the current column's sorted order
    std::vector<Index> perm_;       // node position of each row of P_
    std::vector<Index> where_;      // row of P_ of each node position
    std::vector<Index> next_perm_;  // scratch: the next column's layout
    std::vector<char> moved_;       // scratch of lay_out
    Eigen::RowVectorXd spare_row_;
    RowMatrix spare_;  // lay_out's second matrix, for layouts larger than the cache
    std::vector<Index> node_pos_;  // node position of each reference row, −1 outside the node
    Eigen::VectorXd values_;       // the current column's node values in sorted order
    Index present_ = 0;
    std::optional<SideScanner> scanner_;
    std::vector<Candidate> cands_;
    std::array<std::vector<ScanRequest>, 4> requests_;
    std::vector<Scored> scored_;
    double floor_ = -inf;  // the largest lower bound of a scored candidate's reduction
    Provisional provisional_{};  // the current column's floor
    bool bounds_pay_ = true;        // whether the last bounded column's bounds saved more than they cost
    double fit_cost_ = 1e300;       // the scans' work per fitted candidate, of the last column that fitted many
    long columns_unbounded_ = 0;    // columns since the last bounded one
    long raises_ = 0;
    SplitSearchStats stats_;
};

}  // namespace

SplitSearchReport best_split_with_stats(const SplitSettings& settings, const NodeRows& node, std::ostream& notices) {
    return FastSearch(settings, node, notices).run();
}

std::optional<BestSplit> best_split(const SplitSettings& settings, const NodeRows& node, std::ostream& notices) {
    return best_split_with_stats(settings, node, notices).split;
}

SplitSettings split_settings(const GrowthSettings& settings) {
    return {.catvar = settings.imputation.catvar,
            .stoppingR2 = settings.stoppingR2,
            .max_depth = settings.max_depth,
            .scoring = scoring_settings(settings)};
}

}  // namespace korva_free::tree
