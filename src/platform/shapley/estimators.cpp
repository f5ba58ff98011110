/*
 * Turns coalition worths into one Shapley value per player, either from all coalitions or from
 * sampled orders. The exact route lists coalitions by bit mask, has the game value them, and sums
 * weighted differences between each coalition with and without a player. The sampling route
 * gathers the coalitions of every walk first, asks the game for all worths in one call, and then
 * cuts the result back into walks by position. Both routes therefore depend on worths coming back
 * in the order the coalitions were listed.
 */
#include "platform/shapley/estimators.hpp"

#include <bit>
#include <random>
#include <string>
#include <vector>

#include "korva_free/errors.hpp"
#include "platform/shapley/background.hpp"

namespace korva_free::shapley {

namespace {

// 2^20 coalitions of background copies are far beyond any sensible use; the masks stay in 32 bits.
constexpr Eigen::Index max_enumerated_players = 20;

// |S|!(M - |S| - 1)!/M! = 1 / (M · C(M - 1, |S|)), for |S| = 0 … M - 1.
std::vector<double> shapley_weights(Eigen::Index players) {
    // Three players give binomials 1, 2, 1 and weights 1/3, 1/6, 1/3. The binomial is updated from
    // its predecessor, so no factorials are formed.
    std::vector<double> weights(static_cast<std::size_t>(players));
    double binomial = 1.0;  // C(M - 1, s)
    for (Eigen::Index s = 0; s < players; ++s) {
        weights[static_cast<std::size_t>(s)] = 1.0 / (static_cast<double>(players) * binomial);
        binomial = binomial * static_cast<double>(players - 1 - s) / static_cast<double>(s + 1);
    }
    return weights;
}

Coalition coalition_of_mask(std::uint32_t mask, Eigen::Index players) {
    Coalition coalition(static_cast<std::size_t>(players));
    // Bit m stands for player m: mask 5 with three players gives true, false, true.
    for (Eigen::Index m = 0; m < players; ++m) coalition[static_cast<std::size_t>(m)] = ((mask >> m) & 1u) != 0;
    return coalition;
}

// The coalitions met walking `order`: after its first 1, 2, …, M - 1 players.
std::vector<Coalition> walk_coalitions(const std::vector<Eigen::Index>& order) {
    std::vector<Coalition> coalitions;
    Coalition coalition(order.size(), false);
    // Stops one player short, because the full coalition's worth is already known. One coalition
    // grows along the walk and is copied at each step.
    for (std::size_t step = 0; step + 1 < order.size(); ++step) {
        coalition[static_cast<std::size_t>(order[step])] = true;
        coalitions.push_back(coalition);
    }
    return coalitions;
}

// Each player's marginal contribution along `order`, in player order; the walk's inner worths
// start at position `inner` of `worths`.
Eigen::VectorXd walk_marginals(const std::vector<Eigen::Index>& order, const Eigen::VectorXd& worths,
                               Eigen::Index inner, double empty_worth, double full_worth) {
    Eigen::VectorXd marginals(static_cast<Eigen::Index>(order.size()));
    double before = empty_worth;
    for (std::size_t step = 0; step < order.size(); ++step) {
        // For the order 2, 0, 1 player 2 gets v({2}) - v(empty), player 0 gets v({0, 2}) - v({2}),
        // and player 1 gets the full worth minus v({0, 2}). The last step has no inner worth to
        // read.
        const double after = step + 1 < order.size() ? worths(inner + static_cast<Eigen::Index>(step)) : full_worth;
        marginals(order[step]) = after - before;
        before = after;
    }
    return marginals;
}

}  // namespace

Eigen::VectorXd exact_values(const CoalitionGame& game) {
    const Eigen::Index players = game.players();
    if (players > max_enumerated_players)
        throw ValueError("exact enumeration is limited to " + std::to_string(max_enumerated_players) +
                         " varying features, not " + std::to_string(players));
    const std::uint32_t n_masks = std::uint32_t{1} << players;
    std::vector<Coalition> coalitions;
    coalitions.reserve(n_masks);
    // Pushing in ascending mask order makes position equal mask, which values_of_worths relies on
    // when it indexes the worths.
    for (std::uint32_t mask = 0; mask < n_masks; ++mask) coalitions.push_back(coalition_of_mask(mask, players));
    return values_of_worths(game.worths(coalitions), players);
}

Eigen::VectorXd values_of_worths(const Eigen::VectorXd& worth, Eigen::Index players) {
    // The player limit is tested first, so an oversized count never reaches the shift.
    if (players > max_enumerated_players || worth.size() != (Eigen::Index{1} << players))
        throw ValueError("a table of " + std::to_string(worth.size()) + " coalition worths does not belong to " +
                         std::to_string(players) + " players");
    const std::uint32_t n_masks = std::uint32_t{1} << players;
    const std::vector<double> weights = shapley_weights(players);
    Eigen::VectorXd values = Eigen::VectorXd::Zero(players);
    for (std::uint32_t mask = 0; mask < n_masks; ++mask) {
        const auto size = static_cast<std::size_t>(std::popcount(mask));
        for (Eigen::Index i = 0; i < players; ++i) {
            const std::uint32_t bit = std::uint32_t{1} << i;
            // Each pair of coalitions is visited once, from the side without player i. With worths
            // 0, 4, 2, 10 for masks 0 to 3, both weights are 1/2: player 0 gets (4 + 8) / 2 = 6
            // and player 1 gets (2 + 6) / 2 = 4, together 10.
            if ((mask & bit) != 0) continue;
            values(i) += weights[size] * (worth(mask | bit) - worth(mask));
        }
    }
    return values;
}

Eigen::VectorXd permutation_values(const CoalitionGame& game, int n_permutations, std::uint32_t seed) {
    if (n_permutations < 1) throw ValueError("permutation sampling needs at least one permutation");
    const Eigen::Index players = game.players();
    std::mt19937 generator(seed);
    std::vector<std::vector<Eigen::Index>> walks;  // each order, then its reverse
    std::vector<Coalition> coalitions;
    for (int k = 0; k < n_permutations; ++k) {
        // The generator carries on from one order to the next, so the seed fixes the whole
        // sequence.
        std::vector<Eigen::Index> order = random_order(players, generator);
        walks.push_back(order);
        walks.emplace_back(order.rbegin(), order.rend());
    }
    for (const auto& walk : walks) {
        std::vector<Coalition> inner = walk_coalitions(walk);
        coalitions.insert(coalitions.end(), inner.begin(), inner.end());
    }
    const Eigen::VectorXd worths = game.worths(coalitions);

    Eigen::VectorXd sums = Eigen::VectorXd::Zero(players);
    // Four players leave 3 inner coalitions per walk, so walk 2 starts at position 6. Without
    // players the stride is 0, not -1.
    const Eigen::Index inner_per_walk = players > 0 ? players - 1 : 0;
    for (std::size_t w = 0; w < walks.size(); ++w)
        sums += walk_marginals(walks[w], worths, static_cast<Eigen::Index>(w) * inner_per_walk, game.empty_worth(),
                               game.full_worth());
    Eigen::VectorXd values = sums / static_cast<double>(walks.size());
    // Each walk adds up to v(full) - v(empty) in exact arithmetic; remove what rounding left over.
    if (players > 0) {
        // The remainder is shared equally, which leaves the differences between players as they
        // were, apart from rounding.
        const double gap = (game.full_worth() - game.empty_worth()) - values.sum();
        values.array() += gap / static_cast<double>(players);
    }
    return values;
}

}  // namespace korva_free::shapley
