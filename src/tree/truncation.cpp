/*
 * Limits a leaf's fitted values to a range derived from its targets. The targets' extremes and
 * spreads are computed first, then a multiplier t is chosen by fixed rules or by a penalised
 * search over a list, and the extremes widened by t spreads become the leaf's bounds. Those bounds
 * are tightened by the context's own limits before the values are clipped. get_Y_hat_star runs the
 * whole chain for one set of coefficients; no state is kept between calls.
 */
#include "tree/truncation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "model/shared_routines.hpp"
#include "platform/stats/descriptive.hpp"
#include "platform/stats/quantiles.hpp"

namespace korva_free::tree {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Score of a t whose bounds leave no interval. It stays infinite after the penalty, so it can
// never beat a finite score.
constexpr double kNoRoomSSE = std::numeric_limits<double>::infinity();
constexpr double kSelectionRatio = 1e-09;

// Sum of (Y - clip(Y_hat))², without materialising the clipped vector: the search scores every
// candidate on the same fitted values.
double clipped_SSE(const Eigen::Ref<const Eigen::VectorXd>& Y, const Eigen::Ref<const Eigen::VectorXd>& Y_hat,
                   const EffectiveBounds& bounds) {
    double sum = 0.0;
    for (Eigen::Index i = 0; i < Y.size(); ++i) {
        const double r = Y[i] - clip_value(Y_hat[i], bounds);
        sum += r * r;
    }
    return sum;
}

// The first candidate of smallest weighted clipped SSE; a NaN score wins at once (numpy's argmin), and
// when every score is +inf the first candidate stands.
double penalised_search(const TruncationContext& context, const std::vector<double>& trunc_list,
                        const LeafSigmas& sigmas, const Eigen::Ref<const Eigen::VectorXd>& Y,
                        const Eigen::Ref<const Eigen::VectorXd>& Y_hat) {
    // Stays at 0 unless some score is finite, which is how the first candidate stands when all are
    // infinite. The list must not be empty.
    std::size_t best = 0;
    double best_score = kNoRoomSSE;
    for (std::size_t i = 0; i < trunc_list.size(); ++i) {
        const double t = trunc_list[i];
        const double LB = sigmas.Ymin - t * sigmas.sigma_YL;
        const double UB = sigmas.Ymax + t * sigmas.sigma_YH;
        // With constant targets of 5 the spreads are 0, so LB and UB are both 5 and every t gets
        // the infinite score. NaN bounds fail the comparison too, and therefore do not reach the
        // NaN return below.
        const double SSE = LB < UB ? clipped_SSE(Y, Y_hat, effective_bounds(context, LB, UB)) : kNoRoomSSE;
        const double score = SSE * penalty_coef(i, context.TS);
        if (std::isnan(score)) return t;
        // Strict, so among equal scores the earlier entry wins.
        if (score < best_score) {
            best_score = score;
            best = i;
        }
    }
    return trunc_list[best];
}

// A slope is selected when its magnitude exceeds this; with no slope (or all 0) none is.
double selection_threshold(const Eigen::Ref<const Eigen::VectorXd>& slopes) {
    // The threshold is relative to the largest slope: for slopes 2 and 1e-10 it is 2e-9, and only
    // the first is selected. The size test is needed because maxCoeff requires a non-empty vector.
    return slopes.size() == 0 ? 0.0 : kSelectionRatio * slopes.cwiseAbs().maxCoeff();
}

double sample_sd(const Eigen::Ref<const Eigen::VectorXd>& v) { return stats::nanstd(v, 1); }

}  // namespace

// Gives the extremes of Y and a separate spread for its lower and upper part, so the bounds can
// widen unevenly on skewed targets. Y = {1, 2, 3, 10} has median 2.5, which gives about 0.71 for
// {1, 2} and 4.95 for {3, 10}.
LeafSigmas get_leaf_sigmas(const Eigen::Ref<const Eigen::VectorXd>& Y) {
    if (Y.size() == 0) throw ValueError("zero-size array to reduction operation minimum which has no identity");
    // A missing target makes every statistic missing, as numpy's reductions do.
    if (Y.hasNaN()) return {kNaN, kNaN, kNaN, kNaN};

    std::vector<double> sorted(Y.begin(), Y.end());
    std::sort(sorted.begin(), sorted.end());
    LeafSigmas s{.Ymin = sorted.front(), .Ymax = sorted.back()};
    std::size_t distinct = 1;
    // Counts changes between sorted neighbours and stops at 4, as only "fewer than 4" matters. {1,
    // 1, 2, 3} has 3 distinct values, so both spreads become the population deviation of all of Y.
    for (std::size_t i = 1; i < sorted.size() && distinct < 4; ++i) distinct += sorted[i] != sorted[i - 1] ? 1 : 0;
    if (distinct < 4) {
        s.sigma_YL = s.sigma_YH = stats::nanstd(Y, 0);
        return s;
    }
    const double m = stats::sorted_median(sorted);

    // Both halves in their original row order, as boolean indexing keeps it: Low first, then High.
    const Eigen::Index n = Y.size();
    Eigen::VectorXd halves(n);
    Eigen::Index n_low = 0;
    for (Eigen::Index i = 0; i < n; ++i)
        if (Y[i] < m) halves[n_low++] = Y[i];
    // The second pass continues where the first ended, so one buffer holds both halves. Values
    // equal to the median go to High.
    Eigen::Index k = n_low;
    for (Eigen::Index i = 0; i < n; ++i)
        if (!(Y[i] < m)) halves[k++] = Y[i];
    const Eigen::Index n_high = n - n_low;
    // A sample deviation needs two values. Ties at the median can leave Low short: {1, 5, 5, 6, 7}
    // puts only 1 there, so both sides take the deviation of all of Y.
    if (n_low > 1 && n_high > 1) {
        s.sigma_YL = sample_sd(halves.head(n_low));
        s.sigma_YH = sample_sd(halves.tail(n_high));
    } else {
        s.sigma_YL = s.sigma_YH = sample_sd(Y);
    }
    return s;
}

// Depends on the position in the list, not on the value of t, so reordering the list changes the
// choice. Position 3 costs 1.032 with TS and 1.0202 without. Returning early for 0 also keeps the
// unsigned i - 1 from wrapping.
double penalty_coef(std::size_t i, bool TS) {
    if (i == 0) return 1.0;
    const double second = TS ? 1.03 : 1.02;
    const double step = TS ? 0.001 : 0.0001;
    return second + static_cast<double>(i - 1) * step;
}

// The checks run in order and the first that applies decides, so the result need not come from
// trunc_list. Y_hat is read only when at least two candidates remain, and its length is checked
// only then.
double truncation_constant(const TruncationContext& context, const std::vector<double>& trunc_list,
                           std::size_t num_selected, const LeafSigmas& sigmas, const Eigen::Ref<const Eigen::VectorXd>& Y,
                           const Eigen::Ref<const Eigen::VectorXd>& Y_hat) {
    if (Y.size() < context.min_samples_trunc) return 999.0;
    if (context.TS && context.notStationary) return 100.0;
    if (num_selected == 0 || trunc_list.empty()) return 0.1;
    if (trunc_list.size() == 1) return trunc_list.front();
    if (Y_hat.size() != Y.size())
        throw ValueError("get_trunc: " + std::to_string(Y_hat.size()) + " fitted values for " +
                         std::to_string(Y.size()) + " targets");
    return penalised_search(context, trunc_list, sigmas, Y, Y_hat);
}

LeafBounds leaf_bounds(double t_star, const std::vector<double>& trunc_list, const LeafSigmas& sigmas, double y_LB,
                       double y_UB) {
    auto bounds_for = [&](double t) {
        return LeafBounds{.yLB = std::max(sigmas.Ymin - t * sigmas.sigma_YL, y_LB),
                          .yUB = std::min(sigmas.Ymax + t * sigmas.sigma_YH, y_UB),
                          .t_star = t};
    };
    const LeafBounds first = bounds_for(t_star);
    // If the bounds meet or cross, they are rebuilt from half the smallest positive entry: {0,
    // 0.5, 1} gives 0.25. Without a positive entry t_star is kept. The returned t_star is the t
    // actually used.
    if (first.yLB < first.yUB) return first;
    double smallest_positive = std::numeric_limits<double>::infinity();
    for (double t : trunc_list)
        if (t > 0) smallest_positive = std::min(smallest_positive, t);
    return bounds_for(std::isinf(smallest_positive) ? t_star : smallest_positive / 2.0);
}

// Each limit can only narrow the range. y_LB and y_UB are applied here as well as in leaf_bounds
// because the penalised search passes bounds that have not met them yet.
EffectiveBounds effective_bounds(const TruncationContext& context, double leaf_yLB, double leaf_yUB) {
    if (context.truncGlobal)
        return {.LB = std::max({leaf_yLB, context.YLB_root0, context.y_LB}),
                .UB = std::min({leaf_yUB, context.YUB_root0, context.y_UB})};
    return {.LB = std::max(leaf_yLB, context.y_LB), .UB = std::min(leaf_yUB, context.y_UB)};
}

void clip_in_place(Eigen::Ref<Eigen::VectorXd> values, const EffectiveBounds& bounds) {
    for (double& v : values) v = clip_value(v, bounds);
}

// Returns zero-based slope positions in ascending order, without counting the intercept. The
// strict comparison selects nothing when every slope is 0.
std::vector<int> selected_slopes(const Eigen::Ref<const Eigen::VectorXd>& slopes) {
    std::vector<int> selected;
    const double threshold = selection_threshold(slopes);
    for (Eigen::Index j = 0; j < slopes.size(); ++j)
        if (std::abs(slopes[j]) > threshold) selected.push_back(static_cast<int>(j));
    return selected;
}

Eigen::VectorXd get_Y_hat_star(const TruncationContext& context, const Eigen::Ref<const Eigen::VectorXd>& betas,
                               const Eigen::Ref<const Eigen::MatrixXd>& X, const std::vector<double>& trunc_list,
                               const LeafSigmas& sigmas, const Eigen::Ref<const Eigen::VectorXd>& Y) {
    if (betas.size() != X.cols() + 1)
        throw ValueError("get_Y_hat_star: " + std::to_string(betas.size()) + " coefficients for " +
                         std::to_string(X.cols()) + " columns");
    // betas[0] is the intercept; the remaining entries match the columns of X in order.
    const auto slopes = betas.tail(X.cols());
    Eigen::VectorXd Y_hat = X * slopes;
    Y_hat.array() += betas[0];
    const double threshold = selection_threshold(slopes);
    // Applies the same rule as selected_slopes but needs only the count.
    const auto num_selected = static_cast<std::size_t>((slopes.array().abs() > threshold).count());
    // Must see the unclipped fitted values, since the search clips them anew for each t; clipping
    // in place comes last.
    const double t = truncation_constant(context, trunc_list, num_selected, sigmas, Y, Y_hat);
    const LeafBounds bounds = leaf_bounds(t, trunc_list, sigmas, context.y_LB, context.y_UB);
    clip_in_place(Y_hat, effective_bounds(context, bounds.yLB, bounds.yUB));
    return Y_hat;
}

}  // namespace korva_free::tree
