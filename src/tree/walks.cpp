/*
 * Read-only queries on a tree's shape: depth by recursion, the leaves by an in-order walk that
 * keeps its own stack instead of recursing, and the leaf ids in the order of that walk.
 */
#include "tree/walks.hpp"

#include <algorithm>
#include <stack>

namespace korva_free::tree {

int get_tree_depth(const Node& node) {
    if (!node.left && !node.right) return 0;
    const int left = node.left ? get_tree_depth(*node.left) : 0;
    const int right = node.right ? get_tree_depth(*node.right) : 0;
    return 1 + std::max(left, right);
}

std::vector<const Node*> terminal_nodes(const Node* root) {
    std::vector<const Node*> out;
    std::stack<const Node*> stack;
    const Node* current = root;
    while (!stack.empty() || current) {
        for (; current; current = current->left.get()) stack.push(current);
        const Node* node = stack.top();
        stack.pop();
        if (!node->left && !node->right) out.push_back(node);
        // Null for a leaf, so the next pass descends nowhere and pops the nearest ancestor still
        // waiting.
        current = node->right.get();
    }
    return out;
}

std::vector<int> get_leaf_ids(const Node* root) {
    std::vector<int> out;
    for (const Node* leaf : terminal_nodes(root)) out.push_back(leaf->node_id);
    return out;
}

}  // namespace korva_free::tree
