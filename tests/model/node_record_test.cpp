/*
 * Checks the state a `Node` starts in and what `is_terminal` answers for three shapes of node: an
 * untouched one, one holding a split and one holding only a fitted leaf.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "korva_free/node.hpp"

using namespace korva_free;

namespace {

TEST(NodeRecord, DefaultsAndTerminalTest) {
    Node node;
    EXPECT_FALSE(node.split_type || node.feature_index || node.threshold || node.SSE_red || node.betas ||
                 node.ybar || node.R2 || node.scaler || node.nc_ix || node.row_indices);
    EXPECT_EQ(node.left, nullptr);
    EXPECT_EQ(node.right, nullptr);
    EXPECT_TRUE(node.keepEN);
    EXPECT_EQ(node.node_id, 1);
    EXPECT_FALSE(node.visited);
    EXPECT_FALSE(is_terminal(node));

    // Coefficients alone do not make a node terminal: this one has `betas` too, but also a split
    // type and a threshold.
    Node split{.split_type = 1, .threshold = kMissingSplitThreshold, .betas = Eigen::VectorXd::Zero(2)};
    EXPECT_FALSE(is_terminal(split));
    EXPECT_EQ(*split.threshold, 12321.0);

    Node leaf{.betas = Eigen::VectorXd::Constant(1, 2.5), .p_true = 0, .R2 = std::string("-"), .ybar = 2.5,
              .keepEN = false, .node_id = 3};
    EXPECT_TRUE(is_terminal(leaf));
    EXPECT_EQ(std::get<std::string>(*leaf.R2), "-");
}

}  // namespace
