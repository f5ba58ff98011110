#pragma once
// The split search of a node: over every predictor column, the three missing-value split types and
// the midpoint thresholds between the node's distinct values, the admissible candidate with the
// largest reduction of the residual sum of squares (earliest wins among equals), or none.
//
// Two searches with one signature choose the same split and write the same least-squares notices (in
// search order, to `notices`): `best_split` (production) scans each column in sorted order, bounds most
// candidates from a few exact fits and fits the rest from moments and updated inverses;
// `best_split_reference` fits least squares from scratch for the node and both sides of every
// candidate, as the scoring rules state them, and serves as the oracle of the first.
#include <Eigen/Core>
#include <iosfwd>
#include <optional>
#include <vector>

#include "tree/growth_settings.hpp"
#include "tree/node_rows.hpp"
#include "tree/split_record.hpp"
#include "tree/split_scoring.hpp"

namespace korva_free::tree {

// What the search reads of the model.
struct SplitSettings {
    std::optional<std::vector<int>> catvar{};  // categorical columns: their thresholds are never thinned
    double stoppingR2 = 0.95;                  // both sides above it end the search at once
    int max_depth = 2;                         // thinning is stricter at the root and the last level
    ScoringSettings scoring{};
};

SplitSettings split_settings(const GrowthSettings& settings);

// The split of the node `node`. Empty when no candidate leaves both sides with more than
// node.num_features() + 1 rows.
std::optional<BestSplit> best_split(const SplitSettings& settings, const NodeRows& node, std::ostream& notices);

std::optional<BestSplit> best_split_reference(const SplitSettings& settings, const NodeRows& node,
                                              std::ostream& notices);

}  // namespace korva_free::tree
