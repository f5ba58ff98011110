#pragma once
// The production split search with its counters, for the benchmark and the tests: how many candidates
// were settled by bounds without a fit of their own, how many sides were fitted (at checkpoints, from
// updated inverses or by a fresh solve), how many needed the residual pass over their rows (their
// fitted values might leave the clipping range), how many went back to turbosolve and how many
// candidates were rescored from scratch to settle near-ties and early stops.
#include <optional>

#include "tree/split_search.hpp"

namespace korva_free::tree {

struct SplitSearchStats {
    long candidates = 0;         // admissible candidates met before the search ended
    long skipped = 0;            // of those, settled by the bounds of their sides: no fit of their own
    long side_fits = 0;          // sides solved from their running moments
    long checkpoints = 0;        // of those, fitted exactly to bound the sides that follow them
    long updated_sides = 0;      // of those, fitted from an updated inverse
    long bounded_sides = 0;      // sides bounded from a checkpoint
    long residual_passes = 0;    // of those, sides whose fitted values might leave the clipping range
    long pass_rows = 0;          // rows those sides' passes visited
    long exact_sides = 0;        // sides refitted by turbosolve: too ill-conditioned to decide alone
    long exact_candidates = 0;   // candidates rescored from scratch (near-ties, early stops, the winner)
    double max_error_ratio = 0;  // largest |fast − exact reduction| / its error bound among those
    bool delegated = false;      // non-finite or huge filled data: the node went to the reference search

    SplitSearchStats& operator+=(const SplitSearchStats& other);
};

struct SplitSearchReport {
    std::optional<BestSplit> split;
    SplitSearchStats stats;
};

SplitSearchReport best_split_with_stats(const SplitSettings& settings, const NodeRows& node, std::ostream& notices);

}  // namespace korva_free::tree
