#pragma once
// The per-node summary of a fitted tree (`summary`): one entry per node, keyed by node id in
// pre-order. A leaf entry has 13 keys (R2, RMSE, topfeat, topcor, samples, row_indices, Avg,
// Nonzeros, visit, betas, betas_orig, Y_hat, parent), a split entry 8 (col, col_ix, th, th_raw, type,
// parent, children, visit); only a split entry has "col".
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/node.hpp"
#include "korva_free/value.hpp"

namespace korva_free::training {

// The entries of the subtree at `tree`, whose parent is `parent_id` (none for the root); numbers are
// rounded to `rnd` decimals (RMSE and Avg as report number text). `colnamesX` names the split columns.
std::map<int, ValueDict> node_info(const Node& tree, const std::vector<std::string>& colnamesX,
                                   std::optional<int> parent_id = std::nullopt, int rnd = 2);

}  // namespace korva_free::training
