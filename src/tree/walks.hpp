#pragma once
// Read-only walks over a grown tree: its depth and the ids of its terminal nodes from left to right.
#include <vector>

#include "korva_free/node.hpp"

namespace korva_free::tree {

// 0 for a node without children, else 1 + the larger depth of its children.
int get_tree_depth(const Node& node);
// The terminal nodes' ids in left-to-right order; empty without a root.
std::vector<int> get_leaf_ids(const Node* root);

}  // namespace korva_free::tree
