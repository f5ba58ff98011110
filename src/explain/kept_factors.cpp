#include "explain/kept_factors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::explain {
namespace {

constexpr int kKeyFactorCap = 7;
constexpr double kNegligibleShare = 1e-06;

}  // namespace

KeptWalk kept_factor_walk(const std::vector<double>& sorted_abs, double threshold, int cap) {
    KeptWalk walk;
    const int p = static_cast<int>(sorted_abs.size());
    for (int i = 0; i < p; ++i) {
        walk.cumsum += sorted_abs[static_cast<std::size_t>(i)];
        walk.k += 1;
        if (walk.k == cap || walk.cumsum >= threshold) {
            if (p - walk.k == 1) {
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

KeptFactors kept_factors(const Eigen::VectorXd& contributions, double prop_explained) {
    const std::vector<Eigen::Index> order = by_descending_magnitude(contributions);
    std::vector<double> sorted_abs;
    sorted_abs.reserve(order.size());
    for (Eigen::Index j : order) sorted_abs.push_back(std::abs(contributions(j)));

    KeptFactors out;
    out.total = linalg::pairwise_sum(sorted_abs.data(), static_cast<Eigen::Index>(sorted_abs.size()));
    const KeptWalk walk = kept_factor_walk(sorted_abs, prop_explained * out.total, kKeyFactorCap);
    out.cumsum = walk.cumsum;
    out.kept.assign(order.begin(), order.begin() + walk.k);
    out.left_out.assign(order.begin() + walk.k, order.end());

    if (out.total == 0.0) {
        out.perc_explained = 100.0;
        return out;
    }
    out.prop_left_out = 1.0 - out.cumsum / out.total;
    out.perc_explained = std::floor(out.cumsum / out.total * 100.0);
    if (out.prop_left_out < kNegligibleShare) {
        out.prop_left_out = 0.0;
        return out;
    }
    out.residual_contrib_perc = static_cast<long long>(std::ceil(100.0 * out.prop_left_out));
    std::vector<double> signed_left, abs_left;
    for (Eigen::Index j : out.left_out) {
        signed_left.push_back(contributions(j));
        abs_left.push_back(std::abs(contributions(j)));
    }
    const auto n_left = static_cast<Eigen::Index>(out.left_out.size());
    out.others_sum = linalg::pairwise_sum(signed_left.data(), n_left);
    out.others_sum_abs = linalg::pairwise_sum(abs_left.data(), n_left);
    return out;
}

}  // namespace korva_free::explain
