#include "tree/clipped_residuals.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "tree/side_moments.hpp"

namespace korva_free::tree {

namespace {

constexpr Eigen::Index kBlock = 16;
constexpr double eps = std::numeric_limits<double>::epsilon();

// Runs of certainly clipped rows up to this length are visited one by one: block sums cost a pass of
// (q + 2)(q + 3)/2 products per row of the ordering when they are built.
constexpr Eigen::Index kExplicitRun = 8 * kBlock;

Eigen::Index block_count(Eigen::Index n) { return n / kBlock; }

// u·b over q columns with four running sums, so that the additions do not wait on one another.
inline double dot(const double* u, const double* b, Eigen::Index q) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    Eigen::Index c = 0;
    for (; c + 4 <= q; c += 4) {
        s0 += u[c] * b[c];
        s1 += u[c + 1] * b[c + 1];
        s2 += u[c + 2] * b[c + 2];
        s3 += u[c + 3] * b[c + 3];
    }
    for (; c < q; ++c) s0 += u[c] * b[c];
    return (s0 + s1) + (s2 + s3);
}

bool contains(const SideRows& outer, const SideRows& inner) {
    return outer.fixed_begin == inner.fixed_begin && outer.fixed_end == inner.fixed_end && outer.begin <= inner.begin &&
           inner.end <= outer.end;
}

}  // namespace

ClippedResiduals::ClippedResiduals(const RowMatrix& rows, double shift_y, double lower, double upper)
    : rows_(rows), shift_y_(shift_y), lower_(lower), upper_(upper), q_(rows.cols() - 1),
      packed_((q_ + 2) * (q_ + 3) / 2), g_(q_), centre_(q_), half_(q_), gamma_(q_ + 2) {}

// The first `kept` rows come in the previous reset's order, nearly sorted under slightly changed
// slopes: insertion sort finishes them unless it meets too many inversions. The rows the side gained
// since are sorted apart and merged in.
void ClippedResiduals::sort_by_key(std::vector<std::pair<double, Eigen::Index>>& keyed, std::size_t kept) const {
    const auto front_end = keyed.begin() + static_cast<std::ptrdiff_t>(kept);
    std::size_t budget = 8 * kept + 64, moves = 0;
    for (std::size_t i = 1; i < kept; ++i) {
        const auto item = keyed[i];
        std::size_t j = i;
        while (j > 0 && item < keyed[j - 1]) {
            keyed[j] = keyed[j - 1];
            --j;
            if (++moves > budget) break;
        }
        keyed[j] = item;
        if (moves > budget) {
            std::sort(keyed.begin(), front_end);
            break;
        }
    }
    std::sort(front_end, keyed.end());
    std::inplace_merge(keyed.begin(), front_end, keyed.end());
}

void ClippedResiduals::reset(const SideRows& side, const RunningMoments& mom, const Eigen::VectorXd& beta) {
    ++resets_;
    g_ = beta;
    for (Eigen::Index c = 0; c < q_; ++c) {
        centre_(c) = 0.5 * (mom.lo(c) + mom.hi(c));
        half_(c) = 0.5 * (mom.hi(c) - mom.lo(c));
    }
    // Keep the old order of the rows that stay, then the rows the side gained.
    const auto in_side = [&](Eigen::Index r) {
        return (r >= side.fixed_begin && r < side.fixed_end) || (r >= side.begin && r < side.end);
    };
    const auto in_ref = [&](Eigen::Index r) {
        return (r >= ref_.fixed_begin && r < ref_.fixed_end) || (r >= ref_.begin && r < ref_.end);
    };
    std::vector<Eigen::Index>& rows = next_order_;
    rows.clear();
    rows.reserve(static_cast<std::size_t>((side.fixed_end - side.fixed_begin) + (side.end - side.begin)));
    if (valid_) {
        for (Eigen::Index r : order_)
            if (in_side(r)) rows.push_back(r);
    }
    const std::size_t kept = rows.size();
    for (Eigen::Index r = side.fixed_begin; r < side.fixed_end; ++r)
        if (!valid_ || !in_ref(r)) rows.push_back(r);
    for (Eigen::Index r = side.begin; r < side.end; ++r)
        if (!valid_ || !in_ref(r)) rows.push_back(r);
    valid_ = true;
    ref_ = side;
    std::swap(order_, rows);
    const Eigen::Index n = static_cast<Eigen::Index>(order_.size());
    keyed_.resize(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const double* u = rows_.row(order_[static_cast<std::size_t>(i)]).data();
        keyed_[static_cast<std::size_t>(i)] = {dot(u, g_.data(), q_), order_[static_cast<std::size_t>(i)]};
    }
    sort_by_key(keyed_, kept);
    const auto& keyed = keyed_;
    s_.resize(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        s_[static_cast<std::size_t>(i)] = keyed[static_cast<std::size_t>(i)].first;
        order_[static_cast<std::size_t>(i)] = keyed[static_cast<std::size_t>(i)].second;
    }
    sorted_.resize(n, q_ + 1);
    for (Eigen::Index i = 0; i < n; ++i) sorted_.row(i) = rows_.row(order_[static_cast<std::size_t>(i)]);
    prefix_ready_ = false;
    gained_begin_ = side.begin, gained_end_ = side.end;
    gained_lo_ = std::numeric_limits<double>::infinity(), gained_hi_ = -std::numeric_limits<double>::infinity();
}

// prefix_[b] = Σ over the first b blocks of u uᵀ, u = (z, w, 1): Σ (z, w) (z, w)ᵀ, then Σ (z, w).
void ClippedResiduals::build_prefix() {
    prefix_ready_ = true;
    const Eigen::Index blocks = block_count(sorted_.rows()), d = q_ + 1;
    prefix_.assign(static_cast<std::size_t>((blocks + 1) * packed_), 0.0);
    for (Eigen::Index b = 0; b < blocks; ++b) {
        double* acc = prefix_.data() + (b + 1) * packed_;
        std::copy(prefix_.data() + b * packed_, prefix_.data() + (b + 1) * packed_, acc);
        for (Eigen::Index i = b * kBlock; i < (b + 1) * kBlock; ++i) {
            const double* row = sorted_.row(i).data();
            Eigen::Index k = 0;
            for (Eigen::Index a = 0; a < d; ++a) {
                const double ua = row[a];
                for (Eigen::Index c = a; c < d; ++c) acc[k + c - a] += ua * row[c];
                k += d - a;
                acc[k++] += ua;  // the entry (a, constant)
            }
            acc[k] += 1.0;  // (constant, constant)
        }
    }
}

void ClippedResiduals::track_gained(const SideRows& side) {
    const auto extend = [&](Eigen::Index lo, Eigen::Index hi) {
        for (Eigen::Index r = lo; r < hi; ++r) {
            const double v = dot(rows_.row(r).data(), g_.data(), q_);
            gained_lo_ = std::min(gained_lo_, v);
            gained_hi_ = std::max(gained_hi_, v);
        }
    };
    if (side.begin < gained_begin_) extend(side.begin, gained_begin_), gained_begin_ = side.begin;
    if (side.end > gained_end_) extend(gained_end_, side.end), gained_end_ = side.end;
}

// A gained row's z·β = z·g + c·δ + (z − c)·δ, δ = β − g, with c the midpoints of the side's present
// column ranges, which hold the gained rows too.
bool ClippedResiduals::gained_may_clip(const RunningMoments& mom) const {
    if (!(gained_lo_ <= gained_hi_)) return false;
    double shift = 0.0, drift = 0.0;
    for (Eigen::Index c = 0; c < q_; ++c) {
        const double delta = (*beta_)(c) - g_(c);
        shift += delta * (0.5 * (mom.lo(c) + mom.hi(c)));
        drift += std::abs(delta) * (0.5 * (mom.hi(c) - mom.lo(c)));
    }
    const double base = (ybar_ - offset_) + shift;
    return base + (gained_hi_ + drift) > upper_ || base + (gained_lo_ - drift) < lower_;
}

double ClippedResiduals::row_correction(const double* u) const {
    const double dev = dot(u, beta_->data(), q_) - offset_, yhat = ybar_ + dev;
    if (yhat > upper_) {
        const double res = (shift_y_ + u[q_]) - upper_, r = (u[q_] - wbar_) - dev;
        return res * res - r * r;
    }
    if (yhat < lower_) {
        const double res = (shift_y_ + u[q_]) - lower_, r = (u[q_] - wbar_) - dev;
        return res * res - r * r;
    }
    return 0.0;
}

double ClippedResiduals::sorted_rows_correction(Eigen::Index lo, Eigen::Index hi) const {
    double total = 0.0;
    for (Eigen::Index i = lo; i < hi; ++i) total += row_correction(sorted_.row(i).data());
    return total;
}

double ClippedResiduals::rows_correction(Eigen::Index lo, Eigen::Index hi) const {
    double total = 0.0;
    for (Eigen::Index r = lo; r < hi; ++r) total += row_correction(rows_.row(r).data());
    return total;
}

double ClippedResiduals::clipped_range(Eigen::Index lo, Eigen::Index hi, double bound, double& err, long& visited) {
    if (hi <= lo) return 0.0;
    if (hi - lo <= kExplicitRun) {
        visited += static_cast<long>(hi - lo);
        return sorted_rows_correction(lo, hi);
    }
    if (!prefix_ready_) build_prefix();
    const Eigen::Index first_block = (lo + kBlock - 1) / kBlock, last_block = hi / kBlock;
    double total = 0.0;
    const auto explicit_rows = [&](Eigen::Index a, Eigen::Index b) {
        total += sorted_rows_correction(a, b);
        visited += static_cast<long>(std::max<Eigen::Index>(b - a, 0));
    };
    if (first_block >= last_block) {
        explicit_rows(lo, hi);
        return total;
    }
    explicit_rows(lo, first_block * kBlock);
    explicit_rows(last_block * kBlock, hi);
    // ηᵀMη − γᵀMγ with M the blocks' Σ u uᵀ and η·u = y − bound.
    const double* a_sum = prefix_.data() + first_block * packed_;
    const double* b_sum = prefix_.data() + last_block * packed_;
    const Eigen::Index e = q_ + 2;
    // η = (0, …, 0, 1, shift_y − bound): only its last two entries are not zero.
    const double eta_w = 1.0, eta_1 = shift_y_ - bound;
    const auto eta = [&](Eigen::Index a) { return a == q_ ? eta_w : a == q_ + 1 ? eta_1 : 0.0; };
    double quad = 0.0, trace = 0.0;
    Eigen::Index k = 0;
    for (Eigen::Index a = 0; a < e; ++a) {
        for (Eigen::Index c = a; c < e; ++c, ++k) {
            const double m = b_sum[k] - a_sum[k];
            const double w = eta(a) * eta(c) - gamma_(a) * gamma_(c);
            quad += (a == c ? 1.0 : 2.0) * w * m;
            if (a == c) trace += std::abs(m);
        }
    }
    err += 64.0 * eps * (eta_w * eta_w + eta_1 * eta_1 + gamma_.squaredNorm()) * trace;
    return total + quad;
}

ClippedSum ClippedResiduals::side_SSE(const SideRows& side, const RunningMoments& mom, const Eigen::VectorXd& beta,
                                      double unclipped_SSE) {
    beta_ = &beta;
    offset_ = 0.0;
    for (Eigen::Index c = 0; c < q_; ++c) offset_ += beta(c) * mom.mean(c);
    wbar_ = mom.mean(q_);
    ybar_ = shift_y_ + wbar_;
    // r = (w − w̄) − (z − z̄)·β = γ·(z, w, 1)
    for (Eigen::Index c = 0; c < q_; ++c) gamma_(c) = -beta(c);
    gamma_(q_) = 1.0;
    gamma_(q_ + 1) = offset_ - wbar_;

    const Eigen::Index n_side = (side.fixed_end - side.fixed_begin) + (side.end - side.begin);
    const Eigen::Index budget = std::max<Eigen::Index>(64, n_side / 16);
    // Fitted value of a row: ŷ = ybar − offset + z·β, and z·β = z·g + centre·δ + (z − centre)·δ with
    // δ = β − g, whose last term is at most the drift for every row of the reset's side.
    double shift = 0.0;
    const auto drift_of = [&] {
        double d = 0.0;
        shift = 0.0;
        for (Eigen::Index c = 0; c < q_; ++c) {
            const double delta = beta(c) - g_(c);
            d += std::abs(delta) * half_(c);
            shift += delta * centre_(c);
        }
        return d;
    };
    const auto gained = [&] {
        return std::max<Eigen::Index>(ref_.begin - side.begin, 0) + std::max<Eigen::Index>(side.end - ref_.end, 0);
    };
    double drift = 0.0;
    Eigen::Index i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    const auto locate = [&] {
        drift = drift_of();
        const double t_lo = lower_ - (ybar_ - offset_) - shift, t_hi = upper_ - (ybar_ - offset_) - shift;
        const auto first_at_least = [&](double v) {
            return static_cast<Eigen::Index>(std::lower_bound(s_.begin(), s_.end(), v) - s_.begin());
        };
        const auto first_above = [&](double v) {
            return static_cast<Eigen::Index>(std::upper_bound(s_.begin(), s_.end(), v) - s_.begin());
        };
        i1 = first_at_least(t_lo - drift);
        i2 = first_above(t_lo + drift);
        i3 = first_at_least(t_hi - drift);
        i4 = first_above(t_hi + drift);
        if (i2 > i3) i2 = i3 = i4;  // the two bands meet: one band from i1 to i4
    };
    // Rows visited one by one that a reset would spare: the bands, and the gained rows when they may
    // clip. Short runs of certainly clipped rows are left out: a reset does not shorten them, and
    // visiting them costs less than the reset's ordering.
    bool visit_gained = false;
    const auto visits = [&] {
        visit_gained = gained() > 0 && gained_may_clip(mom);
        return (i2 - i1) + (i4 - i3) + (visit_gained ? gained() : 0);
    };
    bool fresh = !valid_ || !contains(side, ref_);
    if (!fresh) {
        track_gained(side);
        locate();
        fresh = visits() > budget;
    }
    if (fresh) {
        reset(side, mom, beta);
        locate();
        visit_gained = false;
    }
    const Eigen::Index n_ref = static_cast<Eigen::Index>(s_.size());
    ClippedSum out;
    double total = 0.0;
    // Rows certainly clipped low, near the bounds, certainly clipped high; then the rows gained since.
    total += clipped_range(0, i1, lower_, out.err, out.rows_visited);
    total += sorted_rows_correction(i1, i2) + sorted_rows_correction(i3, i4);
    out.rows_visited += static_cast<long>((i2 - i1) + (i4 - i3));
    total += clipped_range(i4, n_ref, upper_, out.err, out.rows_visited);
    if (!fresh && visit_gained) {
        total += rows_correction(side.begin, std::min(ref_.begin, side.end));
        total += rows_correction(std::max(ref_.end, side.begin), side.end);
        out.rows_visited += static_cast<long>(gained());
    }
    out.err += 16.0 * eps * (unclipped_SSE + std::abs(total));
    out.SSE = std::max(unclipped_SSE + total, 0.0);
    return out;
}

}  // namespace korva_free::tree
