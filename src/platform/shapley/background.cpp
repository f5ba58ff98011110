/*
 * Draws a reproducible subset of reference rows and finds the columns in which a given row differs
 * from them. The subset is the head of a seeded shuffle, and the shuffle relies on a bounded draw
 * without modulo bias. The column test compares the row with the background cell by cell under a
 * relative tolerance.
 */
#include "platform/shapley/background.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace korva_free::shapley {

namespace {

// A uniform draw in [0, bound) from 32-bit outputs: values at or above the largest multiple of
// `bound` are rejected, so every residue is equally likely.
std::uint32_t draw_below(std::mt19937& generator, std::uint32_t bound) {
    constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
    // For bound 10 the limit is 4294967290, so the six highest outputs are drawn again.
    const std::uint32_t limit = top - top % bound;
    std::uint32_t draw = 0;
    do {
        draw = static_cast<std::uint32_t>(generator());
    } while (draw >= limit);
    return draw % bound;
}

}  // namespace

std::vector<Eigen::Index> random_order(Eigen::Index n, std::mt19937& generator) {
    std::vector<Eigen::Index> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    for (Eigen::Index i = n - 1; i > 0; --i) {
        const auto j = draw_below(generator, static_cast<std::uint32_t>(i + 1));
        std::swap(order[static_cast<std::size_t>(i)], order[j]);
    }
    return order;
}

Eigen::MatrixXd sample_background(const Eigen::MatrixXd& rows, Eigen::Index max_rows, std::uint32_t seed) {
    if (rows.rows() <= max_rows) return rows;
    std::mt19937 generator(seed);
    std::vector<Eigen::Index> chosen = random_order(rows.rows(), generator);
    chosen.resize(static_cast<std::size_t>(max_rows));
    std::sort(chosen.begin(), chosen.end());
    return rows(chosen, Eigen::all);
}

bool is_close(double a, double b) {
    // Equal infinities must be caught here, since their difference is NaN.
    if (a == b) return true;
    if (!std::isfinite(a) || !std::isfinite(b)) return false;
    return std::fabs(a - b) <= 1e-8 + 1e-5 * std::fabs(b);
}

std::vector<Eigen::Index> varying_features(const Eigen::VectorXd& row, const Eigen::MatrixXd& background) {
    std::vector<Eigen::Index> varying;
    for (Eigen::Index j = 0; j < background.cols(); ++j) {
        for (Eigen::Index i = 0; i < background.rows(); ++i) {
            // One differing background row is enough. A NaN in the row is close to nothing, so its
            // column counts as varying.
            if (!is_close(row(j), background(i, j))) {
                varying.push_back(j);
                break;
            }
        }
    }
    return varying;
}

}  // namespace korva_free::shapley
