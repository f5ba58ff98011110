/*
 * Computes clipped residual sums for fits near a stored reference fit by correcting their
 * unclipped sums. A reset takes the reference and sorts its rows into a band, two sets of clipped
 * moments, or nothing but a lower radius; rows that join later are placed against the same
 * reference and sorted likewise. A caller then measures a new fit's distance, checks that the
 * radii allow it, and asks for the exact sum or for a bound on the correction. Between resets the
 * radii can only shrink, so each added row may narrow what the reference serves.
 */
#include "tree/clip_reference.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/linalg/symmetric_kernels.hpp"
#include "platform/stats/quantiles.hpp"

namespace korva_free::tree {

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();

}  // namespace

// The layout is held by reference, so it must outlive this object. The two clipped sets have q + 1
// dimensions because their moments include the target column.
ClipReference::ClipReference(Eigen::Index q, const RowMatrix& rows, double lower, double upper,
                             std::size_t band_rows)
    : q_(q), rows_(rows), lower_(lower), upper_(upper), mean_z_(q), beta_(q), inv_diag_(q), dbeta_(q),
      A_(static_cast<std::size_t>(q * q)), above_(q + 1), below_(q + 1), band_rows_(band_rows),
      products_(static_cast<std::size_t>(q)) {}

// Compiled into the loop of place_range, its one caller.
[[gnu::always_inline]] inline ClipReference::Placement ClipReference::placement(double t, double s) const {
    // For the range [−1, 1], t = 0.6 and leverage 0.25, the nearer end is 0.4 away and the room is
    // 0.16 / 0.25 = 0.64. A value exactly on an end counts as inside, with room 0.
    Placement p{.t = t, .leverage = 1.0 / static_cast<double>(n_) + nu_ * s};
    const double reach = t > upper_ ? t - upper_ : t < lower_ ? lower_ - t : std::min(upper_ - t, t - lower_);
    p.side = t > upper_ ? 1 : t < lower_ ? -1 : 0;
    p.room = reach * reach / p.leverage;
    return p;
}

// Reads the means, slopes and inverse diagonal of the current reference, so placements computed
// before a new one is taken no longer apply.
void ClipReference::place_range(Eigen::Index lo, Eigen::Index hi, Placement* out) {
    const Eigen::Index count = hi - lo;
    if (count <= 0) return;
    t_.resize(static_cast<std::size_t>(count));
    s_.resize(static_cast<std::size_t>(count));
    linalg::row_fits(rows_.row(lo).data(), count, q_ + 1, q_, mean_z_.data(), mean_w_, beta_.data(), t_.data(),
                     inv_diag_.data(), s_.data());
    for (Eigen::Index i = 0; i < count; ++i) out[i] = placement(t_[static_cast<std::size_t>(i)], s_[static_cast<std::size_t>(i)]);
}


// Expects a row beyond an end: a side of 0 would be filed with the rows below. Its correction is
// what clipping takes off its squared residual. With the end at 1, t = 1.5 and w = 0.8, that is
// 0.49 − 0.04 = 0.45.
void ClipReference::stay_clipped(Eigen::Index position, const Placement& p) {
    Beyond& b = p.side > 0 ? above_ : below_;
    const double* u = rows_.row(position).data();
    const double end = p.side > 0 ? upper_ : lower_, w = u[q_];
    b.moments.add(u);
    b.to_end += (w - end) * (w - end);
    b.correction += (w - p.t) * (w - p.t) - (w - end) * (w - end);
    b.growth += std::sqrt(p.leverage) * std::abs(p.t - w);
    b.leverage += p.leverage;
    // The distance to the opposite end limits how far a fit may move before this row could be
    // clipped there instead, where its set's sums would be wrong.
    const double far = p.side > 0 ? p.t - lower_ : upper_ - p.t;
    radius_far_ = std::min(radius_far_, far * far / p.leverage);
}

// Inserting by room keeps the inside rows sorted, which lets later scans stop at the first row out
// of reach. The clipped rows need no order, since they are all evaluated.
void ClipReference::enter_band(Eigen::Index position, const Placement& p) {
    const BandRow entry{position, p.t, rows_(position, q_), p.leverage, p.room};
    if (p.side == 0)
        near_.insert(std::upper_bound(near_.begin(), near_.end(), entry,
                                      [](const BandRow& a, const BandRow& b) { return a.room < b.room; }),
                     entry);
    else
        far_.push_back(entry);
    // A full band gives up its row of most room (its clipped one of most room when it holds too many
    // clipped rows, which every fit evaluates), and the reference now serves up to that room.
    while (near_.size() + far_.size() > band_rows_ || far_.size() > kBandClipped) {
        auto far_most = std::max_element(far_.begin(), far_.end(),
                                         [](const BandRow& a, const BandRow& b) { return a.room < b.room; });
        // The loop condition guarantees that some row exists, so when no inside row is left there
        // is a clipped one to give up.
        const bool from_far = far_.size() > kBandClipped || near_.empty() ||
                              (far_most != far_.end() && far_most->room > near_.back().room);
        if (from_far) {
            // Copied before the erase, which invalidates the iterator. The side is worked out
            // again from t because band rows do not store it.
            const BandRow leaving = *far_most;
            far_.erase(far_most);
            radius_beyond_ = std::min(radius_beyond_, leaving.room);
            const int side = leaving.t > upper_ ? 1 : -1;
            stay_clipped(leaving.position, {.t = leaving.t, .leverage = leaving.leverage, .room = leaving.room, .side = side});
        } else {
            // An inside row needs no correction while it stays inside, so lowering the radius to
            // its room is all that remains of it.
            radius_inside_ = std::min(radius_inside_, near_.back().room);
            near_.pop_back();
        }
    }
}

// Rows kept afterwards change neither the count, means nor matrix stored here: distances stay
// measured in the metric of the side as it was when taken.
void ClipReference::take(const RunningMoments& m, const Eigen::VectorXd& beta, double ridge, double nu) {
    const Eigen::Index d = q_ + 1;
    ++version_;
    n_ = m.count();
    for (Eigen::Index c = 0; c < q_; ++c) mean_z_(c) = m.mean(c);
    mean_w_ = m.mean(q_);
    beta_ = beta;
    nu_ = nu;
    const double* M = m.comoments();
    for (Eigen::Index i = 0; i < q_; ++i) {
        for (Eigen::Index j = i; j < q_; ++j)
            A_[static_cast<std::size_t>(i * q_ + j)] = M[i * d + j];
        // The ridge goes in before the diagonal is inverted, so the leverage bounds and the
        // distance use the same matrix.
        A_[static_cast<std::size_t>(i * q_ + i)] += ridge;
        inv_diag_(i) = 1.0 / A_[static_cast<std::size_t>(i * q_ + i)];
    }
    near_.clear();
    far_.clear();
    for (Beyond* b : {&above_, &below_}) {
        b->moments.reset();
        b->to_end = b->correction = b->growth = b->leverage = 0.0;
    }
    // Infinity means that no row lies outside the band yet; each row left out can then only lower
    // its radius.
    radius_inside_ = radius_beyond_ = radius_far_ = inf;
    valid_ = true;
}

// The band stays empty and one radius covers all rows: a margin of 0.5 with leverage 0.05 serves
// moves up to 0.25 / 0.05 = 5.
void ClipReference::reset_inside(const RunningMoments& m, const Eigen::VectorXd& beta, double ridge, double nu,
                                 double margin, double leverage) {
    take(m, beta, ridge, nu);
    radius_inside_ = margin * margin / leverage;
}

double ClipReference::reset(const SideRows& side, const RunningMoments& m, const Eigen::VectorXd& beta, double ridge,
                            double nu) {
    // Must precede the placements below, which read the reference it stores.
    take(m, beta, ridge, nu);
    // Every row placed; the band holds the rows of least room, the next one's room bounds the rest.
    scratch_.clear();
    double clipped_sum = 0.0;
    const auto visit = [&](Eigen::Index lo, Eigen::Index hi) {
        placed_.resize(static_cast<std::size_t>(std::max<Eigen::Index>(hi - lo, 0)));
        place_range(lo, hi, placed_.data());
        for (Eigen::Index r = lo; r < hi; ++r) {
            const Placement& p = placed_[static_cast<std::size_t>(r - lo)];
            const double w = rows_(r, q_);
            const double e = w - std::min(std::max(p.t, lower_), upper_);
            clipped_sum += e * e;
            scratch_.push_back({r, p.t, w, p.leverage, p.room});
        }
    };
    visit(side.fixed_begin, side.fixed_end);
    visit(side.begin, side.end);
    // The band takes the rows of least room, up to its size and its share of clipped rows; the first row
    // it cannot take bounds the room of all the others. Its candidates are the rows below the band's
    // largest room, found by selection, and as many of that room's equals as the band has places.
    const std::size_t n = scratch_.size();
    keys_.clear();
    if (band_rows_ == 0) {
        // No band: every row is visited below.
    } else if (n > band_rows_) {
        rooms_.resize(n);
        for (std::size_t i = 0; i < n; ++i) rooms_[i] = scratch_[i].room;
        // Selection reorders its input, hence the copy of the rooms. With rooms 1, 2, 2, 2, 5 and
        // a band of 3, the largest is 2: the row of room 1 enters first, then two of the equals,
        // and the third stays outside.
        stats::select(rooms_.data(), rooms_.data() + band_rows_ - 1, rooms_.data() + n);
        const double largest = rooms_[band_rows_ - 1];
        for (std::size_t i = 0; i < n; ++i)
            if (scratch_[i].room < largest) keys_.push_back({scratch_[i].room, static_cast<Eigen::Index>(i)});
        for (std::size_t i = 0; i < n && keys_.size() < band_rows_; ++i)
            if (scratch_[i].room == largest) keys_.push_back({largest, static_cast<Eigen::Index>(i)});
    } else {
        for (std::size_t i = 0; i < n; ++i) keys_.push_back({scratch_[i].room, static_cast<Eigen::Index>(i)});
    }
    // Least room first gives the inside rows their required order and makes the stop below valid.
    std::sort(keys_.begin(), keys_.end(), [](const RoomKey& a, const RoomKey& b) { return a.room < b.room; });
    taken_.assign(n, 0);
    const auto is_clipped = [&](const BandRow& r) { return r.t > upper_ || r.t < lower_; };
    for (const RoomKey& key : keys_) {
        const BandRow& r = scratch_[static_cast<std::size_t>(key.at)];
        const bool beyond = is_clipped(r);
        // Stops rather than skips: this clipped row stays outside and caps the radius at its room,
        // and every later candidate has at least as much, so taking those would not extend the
        // radius.
        if (beyond && far_.size() == kBandClipped) break;
        (beyond ? far_ : near_).push_back(r);
        taken_[static_cast<std::size_t>(key.at)] = 1;
    }
    double inside = radius_inside_, beyond = radius_beyond_;
    for (std::size_t i = 0; i < n; ++i) {
        if (taken_[i] != 0) continue;
        const BandRow& r = scratch_[i];
        const int s = r.t > upper_ ? 1 : r.t < lower_ ? -1 : 0;
        if (s != 0) {
            beyond = std::min(beyond, r.room);
            stay_clipped(r.position, {.t = r.t, .leverage = r.leverage, .room = r.room, .side = s});
        } else {
            inside = std::min(inside, r.room);
        }
    }
    radius_inside_ = inside, radius_beyond_ = beyond;
    return clipped_sum;
}

// The first term is the move of the fitted value at the reference's means, the second that of the
// slopes. With 10 rows, c = 0.1 and a quadratic form of 0.3, the result is 0.1 + 0.3 = 0.4.
double ClipReference::distance2(const RunningMoments& m, const Eigen::VectorXd& beta) {
    double c = m.mean(q_) - mean_w_;
    for (Eigen::Index j = 0; j < q_; ++j) {
        c -= (m.mean(j) - mean_z_(j)) * beta(j);
        dbeta_(j) = beta(j) - beta_(j);
    }
    // Rounding may push the form slightly below zero, hence the floor.
    return static_cast<double>(n_) * c * c + std::max(linalg::symmetric_quadratic_form(A_.data(), q_, q_, dbeta_.data()), 0.0);
}

double ClipReference::clipped(const RunningMoments& m, const Eigen::VectorXd& beta, double unclipped, double d2,
                              long& visited) {
    double correction = 0.0;
    const double mean_w = m.mean(q_);
    // A band row whose room exceeds the move stays where the reference put it: inside, it needs
    // nothing, and the inside rows are kept least room first.
    const auto evaluate = [&](const BandRow& r) {
        ++visited;
        double t;
        linalg::row_fits(rows_.row(r.position).data(), 1, q_ + 1, q_, m.means(), mean_w, beta.data(), &t);
        if (t > upper_) correction += (r.w - t) * (r.w - t) - (r.w - upper_) * (r.w - upper_);
        else if (t < lower_) correction += (r.w - t) * (r.w - t) - (r.w - lower_) * (r.w - lower_);
    };
    for (const BandRow& r : near_) {
        if (r.room > d2) break;
        evaluate(r);
    }
    // A clipped row's correction changes with every fit even if the row never changes sides, so
    // its room does not excuse it. One that has come back inside adds nothing.
    for (const BandRow& r : far_) evaluate(r);
    // A set's Σ(w − t)² under the fit: its centred moments and the fit's offset at the set's means.
    for (const Beyond* b : {&above_, &below_}) {
        const RunningMoments& s = b->moments;
        if (s.count() == 0) continue;
        linalg::symmetric_upper_times(s.comoments(), q_, q_ + 1, beta.data(), products_.data());
        // The sum over the set splits into the spread about its own means, s_ww − 2β·s_zw + βᵀCβ,
        // and its count times the squared offset of the fit at those means.
        double offset = s.mean(q_) - mean_w, quad = s.comoment(q_, q_);
        for (Eigen::Index i = 0; i < q_; ++i) {
            offset -= (s.mean(i) - m.mean(i)) * beta(i);
            quad += beta(i) * (products_[static_cast<std::size_t>(i)] - 2.0 * s.comoment(i, q_));
        }
        correction += quad + static_cast<double>(s.count()) * offset * offset - b->to_end;
    }
    return std::max(unclipped - correction, 0.0);
}

double ClipReference::largest_correction(double d2) const {
    double total = 0.0;
    const auto worst = [&](const BandRow& r) {
        const double reach = std::sqrt(r.leverage * d2);
        const double high = r.t + reach, low = r.t - reach;
        // Starts at zero because a row may stay unclipped, or lie where clipping raises its
        // residual. Past an end the correction is convex in the fitted value, so checking the
        // extreme of the move is enough.
        double gain = 0.0;
        // With the upper end at 1, w = 0.5, t = 0.9, leverage 0.25 and d2 = 0.16, the reach is
        // 0.2, the highest value 1.1 and the gain 0.36 − 0.25 = 0.11.
        if (high > upper_) gain = std::max(gain, (high - r.w) * (high - r.w) - (upper_ - r.w) * (upper_ - r.w));
        if (low < lower_) gain = std::max(gain, (low - r.w) * (low - r.w) - (lower_ - r.w) * (lower_ - r.w));
        total += gain;
    };
    for (const BandRow& r : near_) {
        if (r.room > d2) break;  // it and the rest stay inside
        worst(r);
    }
    for (const BandRow& r : far_) worst(r);
    // A fitted value moving by at most √(h·d2) raises (t − w)² by at most 2√(h·d2)·|t − w| + h·d2.
    // Summed over a set, this needs only the stored totals and no visit to its rows.
    const double step = std::sqrt(d2);
    for (const Beyond* b : {&above_, &below_})
        total += b->correction + 2.0 * step * b->growth + d2 * b->leverage;
    return total * (1.0 + 1e-12);
}

}  // namespace korva_free::tree
