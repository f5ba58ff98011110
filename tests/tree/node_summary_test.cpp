// The per-node summary of a tree: the keys of leaf and split entries, their values and the pre-order
// of the entries.
#include <gtest/gtest.h>

#include <memory>

#include "korva_free/node.hpp"
#include "tree/node_summary.hpp"

using namespace korva_free;

namespace {

// Builds small trees by hand and checks the summary entry of each node through its key order and
// printed values. Leaves are made first and then moved into splits, so a tree grows from the
// bottom up and its root owns everything below. Neither builder records a parent, so the expected
// parent ids rest on the links from split to child. entries_of turns the root into a map keyed by
// node id, which both tests read.
std::unique_ptr<Node> leaf(int id, double ybar, NodeR2 R2) {
    auto node = std::make_unique<Node>();
    node->node_id = id;
    node->ybar = ybar;
    node->betas = Eigen::Vector3d(ybar, 0.0, 2.0);
    node->betas_orig = Eigen::Vector3d(ybar - 1, 0.0, 4.0);
    node->p_true = 1;
    node->R2 = R2;
    node->SSE = 8.0;
    node->n = 2;
    node->Y_hat = Eigen::Vector2d(ybar - 1, ybar + 1);
    node->row_indices = std::vector<Eigen::Index>{id, id + 10};
    node->topfeat = "b";
    node->topcor = -0.98765;
    return node;
}

std::unique_ptr<Node> split(int id, int feature, double threshold, std::unique_ptr<Node> l, std::unique_ptr<Node> r) {
    auto node = std::make_unique<Node>();
    node->node_id = id;
    node->split_type = 2;
    node->feature_index = feature;
    node->threshold = threshold;
    node->left = std::move(l);
    node->right = std::move(r);
    return node;
}

// Keys are collected in iteration order, so comparing the result checks their order as well as
// their presence.
std::vector<std::string> keys_of(const ValueDict& entry) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : entry) keys.push_back(key);
    return keys;
}

// Position is the column index: a split with feature_index 2 is reported as 'c'.
const std::vector<std::string> kNames{"a", "b", "c"};

// The summary as the model's attribute holds it.
std::map<int, ValueDict> entries_of(const Node& root) { return tree::summary_entries(tree::node_summary(root, kNames)); }

TEST(NodeSummary, SingleLeafEntry) {
    const auto root = leaf(1, 1234.5678, 0.912345);
    const auto summary = entries_of(*root);
    ASSERT_EQ(summary.size(), 1u);
    const ValueDict& entry = summary.at(1);
    EXPECT_EQ(keys_of(entry), (std::vector<std::string>{"R2", "RMSE", "topfeat", "topcor", "samples", "row_indices",
                                                         "Avg", "Nonzeros", "visit", "betas", "betas_orig", "Y_hat",
                                                         "parent"}));
    EXPECT_EQ(entry.at("R2").repr(), "0.91");
    // The root of SSE / n, here sqrt(8 / 2) = 2, held as text with two decimals; the quotes in
    // repr show it is a string, unlike R2.
    EXPECT_EQ(entry.at("RMSE").repr(), "'2.00'");
    EXPECT_EQ(entry.at("topfeat").repr(), "'b'");
    EXPECT_EQ(entry.at("topcor").repr(), "-0.99");
    EXPECT_EQ(entry.at("samples").repr(), "2");
    EXPECT_EQ(entry.at("row_indices").repr(), "[1, 11]");
    // The average is shortened to text, while betas below keep the full 1234.5678.
    EXPECT_EQ(entry.at("Avg").repr(), "'1.2K'");
    // The intercept is not counted: betas has two nonzero entries but only one nonzero slope.
    EXPECT_EQ(entry.at("Nonzeros").repr(), "1");
    EXPECT_EQ(entry.at("visit").repr(), "False");
    EXPECT_EQ(entry.at("betas").repr(), "[1234.5678, 0.0, 2.0]");
    EXPECT_EQ(entry.at("Y_hat").repr(), "[1233.5678, 1235.5678]");
    EXPECT_TRUE(entry.at("parent").is_none());

    // R2 can hold text instead of a number, and that text must pass through unrounded.
    const auto flat = leaf(1, 3.0, std::string("-"));
    EXPECT_EQ(entries_of(*flat).at(1).at("R2").repr(), "'-'");
}

TEST(NodeSummary, SplitEntriesInPreOrder) {
    // 1 splits on c; 2 on a with leaves 3 and 4; 5 on b with leaves 6 and 7.
    const auto root = split(1, 2, 0.12345, split(2, 0, -1.5, leaf(3, 1, 0.5), leaf(4, 2, 0.6)),
                            split(5, 1, 7.0, leaf(6, 3, 0.7), leaf(7, 4, 0.8)));
    const auto summary = entries_of(*root);
    std::vector<int> ids;
    // The map iterates by ascending id, so the list shows that each of the seven nodes has an
    // entry under its own id.
    for (const auto& [id, entry] : summary) ids.push_back(id);
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    const ValueDict& top = summary.at(1);
    EXPECT_EQ(keys_of(top), (std::vector<std::string>{"col", "col_ix", "th", "th_raw", "type", "parent", "children",
                                                       "visit"}));
    EXPECT_EQ(top.at("col").repr(), "'c'");
    EXPECT_EQ(top.at("col_ix").repr(), "2");
    // th is rounded for display; th_raw keeps the threshold as given.
    EXPECT_EQ(top.at("th").repr(), "0.12");
    EXPECT_EQ(top.at("th_raw").repr(), "0.12345");
    EXPECT_EQ(top.at("type").repr(), "2");
    EXPECT_TRUE(top.at("parent").is_none());
    // The left child's id comes before the right one's.
    EXPECT_EQ(top.at("children").repr(), "[2, 5]");
    EXPECT_EQ(summary.at(5).at("parent").repr(), "1");
    EXPECT_EQ(summary.at(6).at("parent").repr(), "5");
    // The same number of keys as the single leaf has, against 8 for a split.
    EXPECT_EQ(summary.at(4).size(), 13u);
    EXPECT_FALSE(summary.at(4).contains("col"));
}

}  // namespace
