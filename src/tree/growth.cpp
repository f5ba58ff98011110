/*
 * Turns a node's rows into a finished subtree, depth first. build_tree either makes a leaf or
 * passes each half of the chosen split to build_side, which calls build_tree again one level
 * deeper. Row data moves down by ownership transfer, and finished nodes come back up inside
 * GrownTree. The left subtree must be complete before the right one starts, because its next_id is
 * the right child's number.
 */
#include "tree/growth.hpp"

#include <ostream>
#include <utility>

#include "tree/leaf_recipe.hpp"
#include "tree/split_search.hpp"

namespace korva_free::tree {

namespace {

// The subtree of one side of a split, which hands over the side's rows.
GrownTree build_side(const GrowthSettings& settings, const NodeRows& parent, Eigen::MatrixXd dataset,
                     std::vector<Eigen::Index> rows, double R2, int node_id, std::ostream& out) {
    // dataset and rows are this call's own parameters, so they last for the whole recursion below;
    // reference, sorted and in_cv pass down unchanged.
    const NodeRows side{.dataset = dataset,
                        .rows = rows,
                        .reference = parent.reference,
                        .sorted = parent.sorted,
                        .in_cv = parent.in_cv,
                        .depth = parent.depth + 1};
    return build_tree(settings, side, out, R2, node_id);
}

}  // namespace

GrownTree build_tree(const GrowthSettings& settings, const NodeRows& node, std::ostream& out, double R2,
                     int node_id) {
    const Eigen::Index num_samples = node.dataset.rows();
    // All three tests are strict: with min_samples_split 6, a node of 6 rows is a leaf and one of
    // 7 may split. A NaN R2 compares false and so also gives a leaf.
    const bool attempt =
        num_samples > settings.min_samples_split && node.depth < settings.max_depth && R2 < settings.stoppingR2;
    if (attempt) {
        std::optional<BestSplit> split = best_split(split_settings(settings), node, out);
        // No split, or one whose SSE_red is zero, negative or NaN, falls through to the leaf
        // below.
        if (split && split->SSE_red > 0.0) {
            // The exchange leaves the split with empty left members, so the left side's matrix is
            // not held while the right side grows.
            GrownTree left = build_side(settings, node, std::exchange(split->dataset_left, {}),
                                        std::exchange(split->indices_left, {}), split->R2_left, node_id + 1, out);
            // If node 1 has a leaf on the left, that leaf is 2 and returns next_id 3, which the
            // right child takes.
            GrownTree right = build_side(settings, node, std::exchange(split->dataset_right, {}),
                                         std::exchange(split->indices_right, {}), split->R2_right, left.next_id,
                                         out);
            auto tree = std::make_unique<Node>(Node{.split_type = split->split_type,
                                                    .feature_index = split->feature_index,
                                                    .threshold = split->threshold,
                                                    .left = std::move(left.root),
                                                    .right = std::move(right.root),
                                                    .SSE_red = split->SSE_red,
                                                    .betas = std::move(split->betas),
                                                    .d = node.depth,
                                                    .node_id = node_id});
            // A fold tree's split node keeps where its rows are, from which pruning reads them; the
            // model's own tree keeps the rows.
            if (node.in_cv) tree->row_indices = node.rows;
            else tree->ds = node.dataset;
            // The right subtree is numbered last, so its next_id is also the first free number
            // after this whole subtree.
            return {std::move(tree), right.next_id};
        }
    }
    return {build_leaf(settings, node.dataset, node.rows, node.in_cv, node.depth, node_id, out), node_id + 1};
}

}  // namespace korva_free::tree
