#pragma once
// Shapley values of a coalition game, one per player (varying feature) in the game's order.
//
// Exact: φ_i = Σ over coalitions S without i of |S|!(M - |S| - 1)!/M! · (v(S ∪ {i}) - v(S)), over all
// 2^M coalitions. Sampled: the mean marginal contribution of each player over random orders of the
// players, each order walked forwards and backwards (antithetic pairs), which is exact for games
// without interactions of more than two players.
#include <Eigen/Core>

#include <cstdint>

#include "platform/shapley/coalition_game.hpp"

namespace korva_free::shapley {

// Every coalition is evaluated once; meant for a dozen players or fewer (2^M coalitions).
Eigen::VectorXd exact_values(const CoalitionGame& game);

// The exact values from the worth of every coalition, `worth(mask)` for the coalition whose members
// are the set bits of `mask` (2^players entries, at most 20 players).
Eigen::VectorXd values_of_worths(const Eigen::VectorXd& worth, Eigen::Index players);

// `n_permutations` random orders drawn with `seed`, each walked both ways: 2·(M - 1) coalitions per
// order besides the empty and the full one. The values are then shifted by one common amount so
// that they add up to v(full) - v(empty) up to rounding.
Eigen::VectorXd permutation_values(const CoalitionGame& game, int n_permutations, std::uint32_t seed);

}  // namespace korva_free::shapley
