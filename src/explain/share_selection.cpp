/*
 * Ranks values by magnitude and keeps the leading ones until their sum reaches a share of the
 * total or their number reaches a cap. select_to_share sorts, totals and then walks, and the
 * members of ShareSelection derive the kept and left-out positions and shares from the stored
 * order, k, cumsum and total, so these must stay consistent with each other.
 */
#include "explain/share_selection.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace korva_free::explain {
namespace {

constexpr double kNegligibleShare = 1e-06;

}  // namespace

KeptWalk kept_factor_walk(const std::vector<double>& sorted_abs, double threshold, int cap) {
    KeptWalk walk;
    const int p = static_cast<int>(sorted_abs.size());
    for (int i = 0; i < p; ++i) {
        walk.cumsum += sorted_abs[static_cast<std::size_t>(i)];
        walk.k += 1;
        if (walk.k == cap || walk.cumsum >= threshold) {
            // With {5, 3, 2} and threshold 8 the walk stops at k = 2 with one value left, so it
            // ends at k = 3 and sum 10.
            if (p - walk.k == 1) {
                // k counts the values taken, so it is also the index of the next one.
                walk.cumsum += sorted_abs[static_cast<std::size_t>(walk.k)];
                walk.k += 1;
            }
            break;
        }
    }
    return walk;
}

std::vector<Eigen::Index> by_descending_magnitude(const Eigen::VectorXd& values) {
    std::vector<Eigen::Index> order(static_cast<std::size_t>(values.size()));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    // A NaN counts as the largest magnitude (numpy sorts it last, so a reversed order has it first) and
    // keeps the comparison a strict weak order.
    const auto magnitude = [&](Eigen::Index j) {
        return std::isnan(values(j)) ? std::numeric_limits<double>::infinity() : std::abs(values(j));
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](Eigen::Index a, Eigen::Index b) { return magnitude(a) > magnitude(b); });
    return order;
}

std::vector<Eigen::Index> ShareSelection::kept() const { return {order.begin(), order.begin() + k}; }

std::vector<Eigen::Index> ShareSelection::left_out() const { return {order.begin() + k, order.end()}; }

double ShareSelection::prop_left_out() const {
    if (total == 0.0) return 0.0;
    const double share = 1.0 - cumsum / total;
    // The cutoff also turns a tiny negative share from rounding into 0.
    return share < kNegligibleShare ? 0.0 : share;
}

double ShareSelection::perc_explained() const { return total == 0.0 ? 100.0 : std::floor(cumsum / total * 100.0); }

ShareSelection select_to_share(const Eigen::VectorXd& values, double share, int cap) {
    ShareSelection s;
    s.order = by_descending_magnitude(values);
    s.sorted_abs.reserve(s.order.size());
    for (Eigen::Index j : s.order) {
        s.sorted_abs.push_back(std::abs(values(j)));
        s.total += s.sorted_abs.back();
    }
    // A NaN among the values makes the total and the threshold NaN; no sum then reaches it, and
    // only the cap or the end stops the walk.
    const KeptWalk walk = kept_factor_walk(s.sorted_abs, share * s.total, cap);
    s.k = walk.k;
    s.cumsum = walk.cumsum;
    return s;
}

}  // namespace korva_free::explain
