#pragma once
// Read-only walks over a grown tree: its depth and its terminal nodes (or their ids) from left to right.
#include <vector>

#include "korva_free/node.hpp"

namespace korva_free::tree {

// 0 for a node without children, else 1 + the larger depth of its children.
int get_tree_depth(const Node& node);
// The terminal nodes in left-to-right order, and their ids; empty without a root.
std::vector<const Node*> terminal_nodes(const Node* root);
std::vector<int> get_leaf_ids(const Node* root);

}  // namespace korva_free::tree
