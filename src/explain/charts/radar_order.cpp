/*
 * Finds circular orders of the features in which neighbouring values differ little in both
 * profiles at once. An order is judged by its absolute steps around the circle, including the one
 * from the last position back to the first. The exhaustive search scores all permutations and
 * keeps the lowest score; the greedy search computes no score and moves to the nearest unused
 * position. Both produce indices, which `take` applies to the names and the two value lists
 * together.
 */
#include "explain/charts/radar_order.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "korva_free/errors.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::explain {
namespace {

// The larger of two values; missing when either is.
double max_or_nan(double a, double b) {
    // std::max alone would drop or keep a NaN depending on the argument order, so it is tested for
    // first.
    if (std::isnan(a) || std::isnan(b)) return std::numeric_limits<double>::quiet_NaN();
    return std::max(a, b);
}

struct StepStats {
    double mean, largest;
};

// Writes n steps into the caller's buffer and needs n of at least 1, as the closing step and the
// first step are accessed unconditionally. For {0.2, 0.5, 0.9} the steps are 0.3, 0.4 and 0.7, the
// mean is about 0.467 and the largest 0.7.
StepStats steps_of(const double* v, std::size_t n, double* steps) {
    for (std::size_t i = 0; i + 1 < n; ++i) steps[i] = std::abs(v[i + 1] - v[i]);
    steps[n - 1] = std::abs(v[0] - v[n - 1]);
    double largest = steps[0];
    for (std::size_t i = 1; i < n; ++i) largest = max_or_nan(largest, steps[i]);
    const double mean = linalg::pairwise_sum(steps, static_cast<Eigen::Index>(n)) / static_cast<double>(n);
    return {mean, largest};
}

// Takes the worse profile for each figure, so an order cannot score well by suiting one profile
// alone. The scratch buffer can serve both calls because the first result no longer refers to it.
std::pair<double, double> score_of(const double* v1, const double* v2, std::size_t n, double* scratch) {
    const StepStats a = steps_of(v1, n, scratch);
    const StepStats b = steps_of(v2, n, scratch);
    return {max_or_nan(a.mean, b.mean), max_or_nan(a.largest, b.largest)};
}

// Tuples compare as in Python: at the first element pair that is not equal, by `<` on it.
bool less_than(const std::pair<double, double>& a, const std::pair<double, double>& b) {
    // The largest step matters only between exactly equal means. A NaN mean equals nothing and is
    // less than nothing, so such a score never replaces another.
    if (!(a.first == b.first)) return a.first < b.first;
    return a.second < b.second;
}

}  // namespace

// Empty or unequal lists give a pair of NaN instead of an exception.
std::pair<double, double> calculate_score(const std::vector<double>& v1, const std::vector<double>& v2) {
    if (v1.empty() || v1.size() != v2.size())
        return {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    std::vector<double> scratch(v1.size());
    return score_of(v1.data(), v2.data(), v1.size(), scratch.data());
}

std::vector<std::size_t> exhaustive_circular_order(const std::vector<double>& v1, const std::vector<double>& v2) {
    const std::size_t n = std::min(v1.size(), v2.size());
    std::vector<std::size_t> perm(n), best;
    // next_permutation visits all n! orders only when it starts from the ascending one.
    std::iota(perm.begin(), perm.end(), std::size_t{0});
    if (n == 0) return perm;
    std::vector<double> a(n), b(n), scratch(n);
    std::pair<double, double> best_score{};
    bool have_best = false;
    do {
        for (std::size_t i = 0; i < n; ++i) {
            a[i] = v1[perm[i]];
            b[i] = v2[perm[i]];
        }
        const auto score = score_of(a.data(), b.data(), n, scratch.data());
        // Ties keep the earlier permutation. A missing value makes the score of every order NaN,
        // so the first one, which is the input order, is returned.
        if (!have_best || less_than(score, best_score)) {
            best_score = score;
            best = perm;
            have_best = true;
        }
    } while (std::next_permutation(perm.begin(), perm.end()));
    return best;
}

// For v1 {0.1, 0.9, 0.5, 0.8} and v2 {0.2, 0.8, 0.5, 0.6} the averages are 0.15, 0.85, 0.5 and
// 0.7, so the tour starts at 1. The jumps from there are 0.8 to 0, 0.4 to 2 and 0.2 to 3; the walk
// goes on to 3, then 2, then 0.
std::vector<std::size_t> greedy_circular_order(const std::vector<double>& v1, const std::vector<double>& v2) {
    const std::size_t n = std::min(v1.size(), v2.size());
    if (n == 0) return {};
    // Stays at 0 when every average is missing. Otherwise the highest average wins, the earliest
    // one on a tie.
    std::size_t start = 0;
    double best_avg = -std::numeric_limits<double>::infinity();
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) {
        const double avg = (v1[i] + v2[i]) / 2.0;
        if (!std::isnan(avg) && (!found || avg > best_avg)) {
            best_avg = avg;
            start = i;
            found = true;
        }
    }
    std::vector<std::size_t> order{start}, remaining;
    for (std::size_t i = 0; i < n; ++i)
        if (i != start) remaining.push_back(i);
    while (!remaining.empty()) {
        const std::size_t last = order.back();
        double min_jump = std::numeric_limits<double>::infinity();
        auto best_next = remaining.end();
        for (auto it = remaining.begin(); it != remaining.end(); ++it) {
            // A missing value in either profile makes the step missing: such positions rank last.
            const double jump = max_or_nan(std::abs(v1[*it] - v1[last]), std::abs(v2[*it] - v2[last]));
            // The strict comparison rejects NaN jumps and keeps the earliest index on ties, since
            // `remaining` stays in ascending order.
            if (jump < min_jump) {
                min_jump = jump;
                best_next = it;
            }
        }
        // Stopping here also prevents the end iterator from being dereferenced below.
        if (best_next == remaining.end()) {
            // No step compares (missing values): the tour ends with the rest in order.
            order.insert(order.end(), remaining.begin(), remaining.end());
            break;
        }
        // The index has to be read before the erase, which invalidates the iterator.
        order.push_back(*best_next);
        remaining.erase(best_next);
    }
    return order;
}

// The result is as long as the order, which may be shorter than the lists; an index outside any
// list throws through at().
CircularSort take(const std::vector<std::size_t>& order, const std::vector<double>& values1,
                  const std::vector<double>& values2, const std::vector<std::string>& features) {
    CircularSort out;
    for (std::size_t i : order) {
        out.values1.push_back(values1.at(i));
        out.values2.push_back(values2.at(i));
        out.features.push_back(features.at(i));
    }
    return out;
}

CircularSort greedy_circular_sort(std::size_t n, const std::vector<double>& values1_scaled,
                                  const std::vector<double>& values2_scaled, const std::vector<std::string>& features) {
    // Checked first because the iterator arithmetic below would otherwise run past the end of a
    // list.
    if (n > values1_scaled.size() || n > values2_scaled.size() || n > features.size())
        throw ValueError("greedy_circular_sort: n exceeds the number of values");
    std::vector<double> a(values1_scaled.begin(), values1_scaled.begin() + static_cast<std::ptrdiff_t>(n));
    std::vector<double> b(values2_scaled.begin(), values2_scaled.begin() + static_cast<std::ptrdiff_t>(n));
    // The order is built from the first n values, so its indices are below n and fit the full
    // lists as well.
    return take(greedy_circular_order(a, b), values1_scaled, values2_scaled, features);
}

}  // namespace korva_free::explain
