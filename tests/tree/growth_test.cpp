// Growth: pre-order node ids, the stopping rules, the inner nodes' fields, the presorted index and the
// tree walks. The leaves come from the leaf recipe; these tests read only what growth itself sets.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "tree/growth.hpp"
#include "tree/walks.hpp"

namespace {

using korva_free::Node;
using korva_free::tree::GrowthSettings;

// Two steps in x0 and one in x1: a full tree of depth 2 splits on them.
Eigen::MatrixXd two_level_steps(int n) {
    // The standard fixes the output of mt19937 for a given seed, and dividing by 2^32 maps it to
    // [0, 1). A library distribution could give different rows on another platform and move the
    // thresholds the tests check.
    std::mt19937 gen(7);
    Eigen::MatrixXd ds(n, 3);
    for (int i = 0; i < n; ++i) {
        ds(i, 0) = static_cast<double>(gen()) / 4294967296.0;
        ds(i, 1) = static_cast<double>(gen()) / 4294967296.0;
        // The step in x0 is four times the one in x1 and the noise stays below 0.01, so x0 wins at
        // the root and x1 in both halves. A row with x0 = 0.7 and x1 = 0.2 gets 20 plus noise.
        ds(i, 2) = 20.0 * (ds(i, 0) > 0.5) + 5.0 * (ds(i, 1) > 0.3) + 0.01 * (static_cast<double>(gen()) / 4294967296.0);
    }
    return ds;
}

GrowthSettings settings_for(const Eigen::MatrixXd& ds, int max_depth) {
    GrowthSettings s;
    s.max_depth = max_depth;
    s.verboseCV = 0;
    // Two names are fixed here, so the matrix must have two predictors followed by the target.
    s.colnamesX = {"x0", "x1"};
    s.leaf.truncation.YLB_root0 = ds.col(ds.cols() - 1).minCoeff();
    s.leaf.truncation.YUB_root0 = ds.col(ds.cols() - 1).maxCoeff();
    return s;
}

// Grows from a root that holds all rows, with the same matrix as data and reference. The index is
// built from that matrix too, so its row numbers match; the notes are discarded.
korva_free::tree::GrownTree grow(const GrowthSettings& s, const Eigen::MatrixXd& ds, double curr_R2 = 0.0) {
    std::vector<Eigen::Index> rows(static_cast<std::size_t>(ds.rows()));
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<Eigen::Index>(i);
    const korva_free::tree::SortedIndex sorted = korva_free::tree::sorted_index(ds);
    std::ostringstream notes;
    return korva_free::tree::build_tree(
        s, {.dataset = ds, .rows = rows, .reference = ds, .sorted = sorted, .in_cv = false, .depth = 0}, notes,
        curr_R2, 1);
}

void collect_preorder(const Node& node, std::vector<int>& ids) {
    // Recording the node before its children, and the left subtree before the right, makes the
    // list ascend exactly when the ids were given in pre-order.
    ids.push_back(node.node_id);
    if (node.left) collect_preorder(*node.left, ids);
    if (node.right) collect_preorder(*node.right, ids);
}

TEST(Growth, NodeIdsArePreOrderFromTheRoot) {
    const Eigen::MatrixXd ds = two_level_steps(400);
    const auto tree = grow(settings_for(ds, 2), ds);
    std::vector<int> ids;
    collect_preorder(*tree.root, ids);
    // The left subtree is numbered completely before the right one starts: node 2 has leaves 3 and
    // 4, node 5 has leaves 6 and 7. next_id is then the first unused number.
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(tree.next_id, 8);
    EXPECT_EQ(korva_free::tree::get_tree_depth(*tree.root), 2);
    EXPECT_EQ(korva_free::tree::get_leaf_ids(tree.root.get()), (std::vector<int>{3, 4, 6, 7}));
    const Node& root = *tree.root;
    EXPECT_EQ(root.feature_index, 0);
    EXPECT_EQ(root.split_type, 2);
    // The threshold can only be placed as finely as the sampled x0 values allow; 400 rows lie
    // about 0.0025 apart, well within the tolerance.
    EXPECT_NEAR(*root.threshold, 0.5, 0.02);
    EXPECT_EQ(root.d, 0);
    EXPECT_EQ(root.ds->rows(), 400);
    EXPECT_GT(*root.SSE_red, 0.0);
    EXPECT_EQ(root.betas->size(), 3);  // the node's own fit: intercept and two slopes
    EXPECT_FALSE(korva_free::is_terminal(root));
    EXPECT_EQ(root.left->feature_index, 1);
    EXPECT_EQ(root.left->d, 1);
    EXPECT_TRUE(korva_free::is_terminal(*root.left->left));
    // The two leaves together must hold the parent's rows, with none lost or counted twice.
    EXPECT_EQ(root.left->left->n.value() + root.left->right->n.value(), static_cast<int>(root.left->ds->rows()));
}

TEST(Growth, StoppingRules) {
    const Eigen::MatrixXd ds = two_level_steps(60);
    // Each case meets one stopping condition at its limit while the others would still permit a
    // split. Having exactly min_samples_split rows is not enough to split. The R² case relies on
    // the default stoppingR2, which settings_for leaves untouched.
    struct Case {
        const char* name;
        int rows;
        int min_samples_split;
        int max_depth;
        double curr_R2;
        bool constant_target;
    } cases[] = {
        {"exactly min_samples_split rows", 60, 60, 3, 0.0, false},
        {"at the maximum depth", 60, 6, 0, 0.0, false},
        {"R² equal to stoppingR2", 60, 6, 3, 0.95, false},
        {"no reduction above zero", 60, 6, 3, 0.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Eigen::MatrixXd data = ds.topRows(c.rows);
        // This comes before settings_for so that the root bounds are taken from the constant
        // target too. With no variation left, no split can lower the SSE.
        if (c.constant_target) data.col(2).setConstant(4.0);
        GrowthSettings s = settings_for(data, c.max_depth);
        s.min_samples_split = c.min_samples_split;
        const auto tree = grow(s, data, c.curr_R2);
        EXPECT_TRUE(korva_free::is_terminal(*tree.root));
        EXPECT_FALSE(tree.root->left);
        EXPECT_EQ(tree.root->node_id, 1);
        // The root alone used an id.
        EXPECT_EQ(tree.next_id, 2);
    }
}

TEST(Growth, SortedIndexPutsMissingValuesLastAndKeepsTies) {
    Eigen::MatrixXd ds(6, 2);
    // Sorted values are -2, 1, 3, 3, then the two NaNs. Rows 0 and 3 tie and keep their order, as
    // do the missing rows 1 and 4. NaN has no place in an ordinary less-than sort, so it needs its
    // own rule.
    ds.col(0) << 3.0, std::nan(""), 1.0, 3.0, std::nan(""), -2.0;
    ds.col(1).setZero();
    const auto sorted = korva_free::tree::sorted_index(ds);
    // Two columns give one list: the target is not indexed.
    ASSERT_EQ(sorted.size(), 1u);
    EXPECT_EQ(sorted[0], (std::vector<Eigen::Index>{5, 2, 0, 3, 1, 4}));
}

std::unique_ptr<Node> leaf(int id) {
    auto n = std::make_unique<Node>();
    n->node_id = id;
    return n;
}

// Takes ownership of both subtrees, so a nested call builds a whole tree in one expression.
std::unique_ptr<Node> split(int id, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
    auto n = std::make_unique<Node>();
    n->node_id = id;
    n->left = std::move(l);
    n->right = std::move(r);
    return n;
}

TEST(TreeWalks, DepthAndLeafIds) {
    struct Case {
        const char* name;
        std::unique_ptr<Node> root;
        int depth;
        std::vector<int> leaves;
    };
    // The last tree is lopsided: its depth of 2 comes from the longer right branch, and leaf 2 is
    // still listed before the deeper leaves 4 and 5.
    Case cases[] = {
        {"a single terminal node", leaf(1), 0, {1}},
        {"a full tree of depth 2", split(1, split(2, leaf(3), leaf(4)), split(5, leaf(6), leaf(7))), 2, {3, 4, 6, 7}},
        {"a terminal left child and a right child split once", split(1, leaf(2), split(3, leaf(4), leaf(5))), 2,
         {2, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(korva_free::tree::get_tree_depth(*c.root), c.depth);
        EXPECT_EQ(korva_free::tree::get_leaf_ids(c.root.get()), c.leaves);
    }
    // An absent tree has no leaves; the pointer parameter permits null, which the reference given
    // to get_tree_depth does not.
    EXPECT_TRUE(korva_free::tree::get_leaf_ids(nullptr).empty());
}

}  // namespace
