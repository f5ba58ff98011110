// The production split search. The node is fitted once; each column's rows are laid out in sorted
// order (centred on the node's means) and scanned from both ends, so that every candidate's sides are
// running moments updated one row at a time and fitted by a small solve. The clipped residuals are
// summed over a side's rows only when a bound on its fitted values (interval arithmetic over the
// side's column ranges) leaves the clipping range.
//
// The result is the one the reference search gives: every fast reduction carries an error bound, and
// the candidates that could still be the earliest best (or could stop the search) are rescored from
// scratch, as is the winner, whose record is therefore the reference's to the last bit. A side whose
// system is too ill-conditioned to be sure that turbosolve takes the same route goes to turbosolve.
#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>
#include <string>

#include "model/imputation.hpp"
#include "model/shared_routines.hpp"
#include "tree/clipped_residuals.hpp"
#include "tree/side_moments.hpp"
#include "tree/split_candidates.hpp"
#include "tree/split_search_fast.hpp"

namespace korva_free::tree {

SplitSearchStats& SplitSearchStats::operator+=(const SplitSearchStats& other) {
    candidates += other.candidates;
    side_fits += other.side_fits;
    residual_passes += other.residual_passes;
    pass_rows += other.pass_rows;
    pass_rows_full += other.pass_rows_full;
    resets += other.resets;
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
using Index = Eigen::Index;

// Collects what turbosolve prints while it lives, so that its notices can be replayed in search order.
class CaptureNotices {
public:
    explicit CaptureNotices(bool active) : active_(active) {
        if (active_) previous_ = std::cout.rdbuf(buffer_.rdbuf());
    }
    ~CaptureNotices() {
        if (active_) std::cout.rdbuf(previous_);
    }
    CaptureNotices(const CaptureNotices&) = delete;
    CaptureNotices& operator=(const CaptureNotices&) = delete;
    std::string text() const { return active_ ? buffer_.str() : std::string(); }

private:
    bool active_;
    std::ostringstream buffer_;
    std::streambuf* previous_ = nullptr;
};

// A side's sum of squared residuals with its error bound and the interval its R² lies in.
struct SideResult {
    double SSE = 0.0;
    double err = 0.0;
    double R2_lo = -inf;
    double R2_hi = inf;
    std::string notice;  // what turbosolve printed for it (sides it fitted itself)
};

struct Candidate {
    SearchPosition position;
    double threshold = kMissingSplitThreshold;
    Index k = 0;  // present rows on the side that holds the smaller values
    SideResult left{}, right{};
};

struct ExactScore {
    double SSE_red = 0.0, R2_left = 0.0, R2_right = 0.0;
};

// A candidate the search scored before it ended.
struct Scored {
    SearchPosition position;
    double threshold = 0.0;
    double SSE_red = 0.0;
    double err = 0.0;
    std::optional<ExactScore> exact{};
};

// One request of a scan: evaluate the side at `k` into `out`.
struct Request {
    Index k;
    SideResult* out;
};

class FastSearch {
public:
    FastSearch(const SplitSettings& settings, const SortedIndex& sorted_ix_dict, const Eigen::MatrixXd& dataset,
               int num_features, const std::vector<Index>& row_indices, const Eigen::MatrixXd& ref_ds, bool inCV,
               int curr_depth)
        : settings_(settings), sorted_ix_dict_(sorted_ix_dict), dataset_(dataset), num_features_(num_features),
          row_indices_(row_indices), ref_ds_(ref_ds), inCV_(inCV), curr_depth_(curr_depth), m_(dataset.rows()),
          min_samples_(static_cast<Index>(num_features) + 1), verbose_(settings.scoring.verboseCV > 0),
          L_(settings.scoring.YLB_root0), U_(settings.scoring.YUB_root0) {}

    SplitSearchReport run() {
        SplitSearchReport report;
        if (m_ < 2 * (min_samples_ + 1)) return report;  // no side can be large enough
        if (!prepare_node()) {
            report.split = best_split_reference(settings_, sorted_ix_dict_, dataset_, num_features_, row_indices_,
                                                ref_ds_, inCV_, curr_depth_);
            report.stats.delegated = true;
            return report;
        }
        for (int j = 0; j < num_features_; ++j)
            if (search_column(j)) break;
        report.split = winner();
        if (clipped_) stats_.resets = clipped_->resets();
        report.stats = stats_;
        return report;
    }

private:
    // The node's filled predictors, its non-constant columns, its own fit and the centred layout.
    bool prepare_node() {
        X_ = filled_predictors(settings_.scoring, dataset_);
        y_ = dataset_.col(dataset_.cols() - 1);
        // Non-finite cells, or magnitudes whose squares overflow: the reference's arithmetic decides.
        if (!X_.allFinite() || !y_.allFinite()) return false;
        if (X_.size() > 0 && X_.cwiseAbs().maxCoeff() > kHugeValue) return false;
        if (y_.cwiseAbs().maxCoeff() > kHugeValue) return false;
        nc_ = model::non_constant_cols(X_);
        q_ = static_cast<Index>(nc_.size());
        {
            CaptureNotices capture(verbose_);
            BlockFit node = process_node(settings_.scoring, nc_, X_, y_);
            node_betas_ = std::move(node.betas);
            SSE_parent_ = model::SSE(y_, node.fitted);
            node_notice_ = capture.text();
        }
        shift_.resize(q_);
        for (Index c = 0; c < q_; ++c) shift_(c) = X_.col(nc_[static_cast<std::size_t>(c)]).mean();
        shift_y_ = y_.mean();
        Z_.resize(m_, q_ + 1);
        for (Index i = 0; i < m_; ++i) {
            for (Index c = 0; c < q_; ++c) Z_(i, c) = X_(i, nc_[static_cast<std::size_t>(c)]) - shift_(c);
            Z_(i, q_) = y_(i) - shift_y_;
        }
        P_.resize(m_, q_ + 1);
        perm_.resize(static_cast<std::size_t>(m_));
        node_pos_.assign(static_cast<std::size_t>(ref_ds_.rows()), -1);
        for (Index i = 0; i < m_; ++i) node_pos_[static_cast<std::size_t>(row_indices_[static_cast<std::size_t>(i)])] = i;
        moments_.emplace(q_ + 1);
        if (q_ > 0) {
            solver_.emplace(q_);
            clipped_.emplace(P_, shift_y_, L_, U_);
        }
        return true;
    }

    // Scores column j's candidates in search order; true when one of them ends the search.
    bool search_column(int j) {
        const std::vector<Index>& order = sorted_ix_dict_.at(static_cast<std::size_t>(j));
        Index r = 0, present = 0;
        values_.resize(m_);
        for (Index ref_row : order) {
            const Index i = node_pos_[static_cast<std::size_t>(ref_row)];
            if (i < 0) continue;
            perm_[static_cast<std::size_t>(r)] = i;
            values_(r) = ref_ds_(ref_row, j);
            if (!std::isnan(values_(r))) ++present;
            P_.row(r) = Z_.row(i);
            ++r;
        }
        const ColumnThresholds column = column_thresholds(values_, model::is_categorical(j, settings_.catvar), num_features_,
                                                          inCV_, curr_depth_, settings_.max_depth);
        if (!column.offers_candidates) return false;
        present_ = present;
        enumerate(j, column);
        evaluate_sides();
        return combine();
    }

    // The admissible candidates of column j in search order, with the stopping rule of each type.
    void enumerate(int j, const ColumnThresholds& column) {
        cands_.clear();
        const Index missing = m_ - present_;
        const auto admissible = [&](Index left) { return left > min_samples_ && m_ - left > min_samples_; };
        if (column.has_missing && admissible(missing))
            cands_.push_back({.position = {j, 1, 0}, .threshold = kMissingSplitThreshold, .k = 0});
        const std::vector<int> types = column.has_missing ? std::vector<int>{2, 3} : std::vector<int>{2};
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

    // Sides are scanned from both ends: the side of the smaller values grows forward from the empty
    // set or from the missing rows, the other side backward.
    void evaluate_sides() {
        fwd_empty_.clear(), fwd_missing_.clear(), bwd_empty_.clear(), bwd_missing_.clear();
        for (Candidate& c : cands_) {
            switch (c.position.split_type) {
                case 1:
                    fwd_missing_.push_back({0, &c.left});
                    bwd_empty_.push_back({0, &c.right});
                    break;
                case 2:
                    fwd_empty_.push_back({c.k, &c.left});
                    bwd_missing_.push_back({c.k, &c.right});
                    break;
                default:
                    fwd_missing_.push_back({c.k, &c.left});
                    bwd_empty_.push_back({c.k, &c.right});
                    break;
            }
        }
        const auto by_k = [](const Request& a, const Request& b) { return a.k < b.k; };
        const auto by_k_desc = [](const Request& a, const Request& b) { return a.k > b.k; };
        for (auto* requests : {&fwd_empty_, &fwd_missing_}) std::stable_sort(requests->begin(), requests->end(), by_k);
        for (auto* requests : {&bwd_empty_, &bwd_missing_})
            std::stable_sort(requests->begin(), requests->end(), by_k_desc);
        scan_forward(fwd_empty_, false);
        scan_forward(fwd_missing_, true);
        scan_backward(bwd_empty_, false);
        scan_backward(bwd_missing_, true);
    }

    void start_side(bool with_missing) {
        moments_->reset();
        if (clipped_) clipped_->invalidate();
        if (with_missing)
            for (Index r = present_; r < m_; ++r) moments_->add(P_.row(r).data());
    }

    SideRows side_rows(bool with_missing, Index begin, Index end) const {
        return with_missing ? SideRows{present_, m_, begin, end} : SideRows{0, 0, begin, end};
    }

    void scan_forward(const std::vector<Request>& requests, bool with_missing) {
        if (requests.empty()) return;
        start_side(with_missing);
        Index next = 0;
        const SideResult* previous = nullptr;
        Index previous_k = -1;
        for (const Request& request : requests) {
            if (request.k == previous_k) {
                *request.out = *previous;
                continue;
            }
            for (; next < request.k; ++next) moments_->add(P_.row(next).data());
            *request.out = side_result(side_rows(with_missing, 0, request.k));
            previous = request.out, previous_k = request.k;
        }
    }

    void scan_backward(const std::vector<Request>& requests, bool with_missing) {
        if (requests.empty()) return;
        start_side(with_missing);
        Index next = present_;  // rows [next, present_) are in
        const SideResult* previous = nullptr;
        Index previous_k = -1;
        for (const Request& request : requests) {
            if (request.k == previous_k) {
                *request.out = *previous;
                continue;
            }
            for (; next > request.k; --next) moments_->add(P_.row(next - 1).data());
            *request.out = side_result(side_rows(with_missing, request.k, present_));
            previous = request.out, previous_k = request.k;
        }
    }

    // The side held by the running moments, whose rows are `rows`.
    SideResult side_result(const SideRows& rows) {
        const RunningMoments& mom = *moments_;
        const Index n = mom.count();
        const double Syy = mom.comoment(q_, q_);
        const double ybar = shift_y_ + mom.mean(q_);
        double SSE = Syy, cond = 1.0, clip_err = 0.0;
        double scale = std::abs(shift_y_) + std::max(std::abs(mom.lo(q_)), std::abs(mom.hi(q_))) + std::abs(ybar);
        if (q_ > 0) {
            ++stats_.side_fits;
            if (!solver_->solve(mom)) return exact_side(rows);
            cond = solver_->conditioning();
            const Eigen::VectorXd& beta = solver_->slopes();
            double dev_min = 0.0, dev_max = 0.0;
            for (Index c = 0; c < q_; ++c) {
                const double a = beta(c) * (mom.lo(c) - mom.mean(c)), b = beta(c) * (mom.hi(c) - mom.mean(c));
                dev_min += std::min(a, b);
                dev_max += std::max(a, b);
                scale += std::abs(beta(c)) * (std::abs(shift_(c)) + std::max(std::abs(mom.lo(c)), std::abs(mom.hi(c))));
            }
            SSE = solver_->unclipped_SSE();
            if (ybar + dev_max > U_ || ybar + dev_min < L_) {
                ++stats_.residual_passes;
                const ClippedSum clipped = clipped_->side_SSE(rows, mom, beta, SSE);
                stats_.pass_rows += clipped.rows_visited;
                stats_.pass_rows_full += n;
                SSE = clipped.SSE;
                clip_err = clipped.err;
            }
        }
        SideResult out;
        out.SSE = SSE;
        const double nd = static_cast<double>(n);
        out.err = clip_err + 64.0 * eps * (1.0 + std::sqrt(cond)) * (Syy + SSE) +
                  64.0 * eps * nd * scale * (std::sqrt(SSE / nd) + 64.0 * eps * scale);
        // The reference's total sum of squares is y·y − (Σy)²/n on the raw targets.
        const double sst_err = 4.0 * nd * eps * (Syy + nd * ybar * ybar);
        if (Syy - sst_err > 0.0) {
            out.R2_lo = 1.0 - (SSE + out.err) / (Syy - sst_err);
            out.R2_hi = 1.0 - std::max(SSE - out.err, 0.0) / (Syy + sst_err);
        }
        return out;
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
    ExactSide exact_fit(const std::vector<Index>& positions) const {
        const Index n = static_cast<Index>(positions.size());
        Eigen::MatrixXd Xs(n, X_.cols());
        Eigen::VectorXd ys(n);
        for (Index i = 0; i < n; ++i) {
            Xs.row(i) = X_.row(positions[static_cast<std::size_t>(i)]);
            ys(i) = y_(positions[static_cast<std::size_t>(i)]);
        }
        const BlockFit fit = process_node(settings_.scoring, nc_, Xs, ys);
        const double SSE = model::SSE(ys, fit.fitted);
        return {SSE, 1.0 - SSE / fast_sst(ys)};
    }

    SideResult exact_side(const SideRows& rows) {
        ++stats_.exact_sides;
        CaptureNotices capture(verbose_);
        const ExactSide side = exact_fit(node_positions(rows));
        SideResult out;
        out.SSE = side.SSE;
        out.R2_lo = out.R2_hi = side.R2;
        out.notice = capture.text();
        return out;
    }

    static std::vector<Index> positions_where(const std::vector<char>& mask, bool keep) {
        std::vector<Index> out;
        for (std::size_t i = 0; i < mask.size(); ++i)
            if ((mask[i] != 0) == keep) out.push_back(static_cast<Index>(i));
        return out;
    }

    // The reference's reduction and R² of a candidate, to the last bit; its notices were replayed already.
    ExactScore exact_score(const SearchPosition& position, double threshold) {
        ++stats_.exact_candidates;
        CaptureNotices capture(verbose_);
        const std::vector<char> mask = left_mask(dataset_, position, threshold);
        const ExactSide left = exact_fit(positions_where(mask, true));
        const ExactSide right = exact_fit(positions_where(mask, false));
        return {SSE_parent_ - (left.SSE + right.SSE), left.R2, right.R2};
    }

    // Replays each candidate's notices, collects its score and applies the early stop, in search order.
    bool combine() {
        for (Candidate& c : cands_) {
            ++stats_.candidates;
            if (verbose_) std::cout << node_notice_ << c.left.notice << c.right.notice;
            Scored s{.position = c.position, .threshold = c.threshold};
            s.SSE_red = SSE_parent_ - (c.left.SSE + c.right.SSE);
            s.err = c.left.err + c.right.err + 8.0 * eps * (std::abs(SSE_parent_) + c.left.SSE + c.right.SSE);
            const double stop = settings_.stoppingR2;
            const double lo = std::min(c.left.R2_lo, c.right.R2_lo), hi = std::min(c.left.R2_hi, c.right.R2_hi);
            bool stops = lo > stop;
            if (!stops && hi > stop) {  // undecided: settle it on the exact score
                s.exact = rescore(s);
                stops = std::min(s.exact->R2_left, s.exact->R2_right) > stop;
            }
            scored_.push_back(std::move(s));
            if (stops) return true;
        }
        return false;
    }

    ExactScore rescore(const Scored& s) {
        const ExactScore exact = exact_score(s.position, s.threshold);
        if (s.err > 0.0)
            stats_.max_error_ratio = std::max(stats_.max_error_ratio, std::abs(exact.SSE_red - s.SSE_red) / s.err);
        return exact;
    }

    // The earliest candidate of largest exact reduction: only those whose bound reaches the best lower
    // bound can be it, and they are rescored.
    std::optional<BestSplit> winner() {
        if (scored_.empty()) return std::nullopt;
        double floor = -inf;
        for (const Scored& s : scored_) floor = std::max(floor, s.exact ? s.exact->SSE_red : s.SSE_red - s.err);
        const Scored* best = nullptr;
        for (Scored& s : scored_) {
            if (!s.exact && s.SSE_red + s.err < floor) continue;
            if (!s.exact) s.exact = rescore(s);
            if (s.exact->SSE_red < floor) continue;
            if (!best || beats({s.exact->SSE_red, s.position}, {best->exact->SSE_red, best->position})) best = &s;
        }
        return record(*best);
    }

    BestSplit record(const Scored& s) const {
        return update_best_split(s.position, s.threshold, left_mask(dataset_, s.position, s.threshold), dataset_,
                                 row_indices_, s.exact->SSE_red, node_betas_, s.exact->R2_left, s.exact->R2_right);
    }

    const SplitSettings& settings_;
    const SortedIndex& sorted_ix_dict_;
    const Eigen::MatrixXd& dataset_;
    int num_features_;
    const std::vector<Index>& row_indices_;
    const Eigen::MatrixXd& ref_ds_;
    bool inCV_;
    int curr_depth_;
    Index m_;
    Index min_samples_;
    bool verbose_;
    double L_, U_;

    Eigen::MatrixXd X_;
    Eigen::VectorXd y_;
    std::vector<Index> nc_;
    Index q_ = 0;
    Eigen::VectorXd node_betas_;
    double SSE_parent_ = 0.0;
    std::string node_notice_;
    Eigen::VectorXd shift_;
    double shift_y_ = 0.0;
    RowMatrix Z_, P_;  // centred node rows in node order, and in the current column's sorted order
    std::vector<Index> perm_;      // node position of each row of P_
    std::vector<Index> node_pos_;  // node position of each reference row, −1 outside the node
    Eigen::VectorXd values_;       // the current column's node values in sorted order
    Index present_ = 0;
    std::optional<RunningMoments> moments_;
    std::optional<SideSolver> solver_;
    std::optional<ClippedResiduals> clipped_;
    std::vector<Candidate> cands_;
    std::vector<Request> fwd_empty_, fwd_missing_, bwd_empty_, bwd_missing_;
    std::vector<Scored> scored_;
    SplitSearchStats stats_;
};

}  // namespace

SplitSearchReport best_split_with_stats(const SplitSettings& settings, const SortedIndex& sorted_ix_dict,
                                        const Eigen::MatrixXd& dataset, int num_features,
                                        const std::vector<Index>& row_indices, const Eigen::MatrixXd& ref_ds,
                                        bool inCV, int curr_depth) {
    return FastSearch(settings, sorted_ix_dict, dataset, num_features, row_indices, ref_ds, inCV, curr_depth).run();
}

std::optional<BestSplit> best_split(const SplitSettings& settings, const SortedIndex& sorted_ix_dict,
                                    const Eigen::MatrixXd& dataset, int num_features,
                                    const std::vector<Index>& row_indices, const Eigen::MatrixXd& ref_ds, bool inCV,
                                    int curr_depth) {
    return best_split_with_stats(settings, sorted_ix_dict, dataset, num_features, row_indices, ref_ds, inCV,
                                 curr_depth)
        .split;
}

SplitSettings split_settings(const GrowthSettings& settings) {
    return {.catvar = settings.imputation.catvar,
            .stoppingR2 = settings.stoppingR2,
            .max_depth = settings.max_depth,
            .scoring = scoring_settings(settings)};
}

}  // namespace korva_free::tree
