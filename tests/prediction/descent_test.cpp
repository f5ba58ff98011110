// The walk of a sample down the tree: routing by split type (missing values included), the nodes
// that stop a walk, and the errors of a tree the sample does not fit.
#include "prediction/descent.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "korva_free/errors.hpp"
#include "prediction/make_prediction.hpp"
#include "prediction/batch_prediction.hpp"
#include "tree_fixture.hpp"

using namespace korva_free;
using namespace korva_test;

namespace {

// Root 1 splits column 1 at 2.0; leaf 2 predicts 10, leaf 3 predicts 20.
KORVAState one_split(int split_type) {
    return state_with(split(1, split_type, 1, 2.0, constant_leaf(2, 10.0), constant_leaf(3, 20.0)), 2);
}

TEST(Descent, RoutesBySplitType) {
    struct Case {
        const char* name;
        int split_type;
        double value;
        int leaf;
    };
    const Case cases[] = {
        {"type1_present_goes_right", 1, 1.0, 3},  {"type1_equal_goes_right", 1, 2.0, 3},
        {"type1_missing_goes_left", 1, kNaN, 2},  {"type2_below_goes_left", 2, 1.0, 2},
        {"type2_equal_goes_left", 2, 2.0, 2},     {"type2_above_goes_right", 2, 2.5, 3},
        {"type2_missing_goes_right", 2, kNaN, 3}, {"type3_below_goes_left", 3, -4.0, 2},
        {"type3_equal_goes_left", 3, 2.0, 2},     {"type3_above_goes_right", 3, 2.0000000000000004, 3},
        {"type3_missing_goes_left", 3, kNaN, 2},
    };
    const KORVASettings s = settings();
    for (const Case& c : cases) {
        const KORVAState state = one_split(c.split_type);
        const Eigen::VectorXd row = vec({123.0, c.value});
        EXPECT_EQ(prediction::find_leaf_node(state, row).node_id, c.leaf) << c.name;
        EXPECT_EQ(prediction::predict_encoded_row(s, state, row, *state.root), c.leaf == 2 ? 10.0 : 20.0) << c.name;
    }
    EXPECT_FALSE(prediction::route(4, 1.0, 2.0).has_value());
    EXPECT_FALSE(prediction::route(0, kNaN, 2.0).has_value());
}

TEST(Descent, NodesThatStopTheWalk) {
    const KORVASettings s = settings();
    const Eigen::VectorXd row = vec({0.0, 1.0});

    // A split node without a threshold, and one of an unknown type: NaN, and the node is where the walk ends.
    for (const bool no_threshold : {true, false}) {
        KORVAState state = one_split(2);
        if (no_threshold)
            state.root->threshold.reset();
        else
            state.root->split_type = 7;
        EXPECT_TRUE(std::isnan(prediction::predict_encoded_row(s, state, row, *state.root)));
        EXPECT_EQ(&prediction::find_leaf_node(state, row), state.root.get());
    }

    // An inner node that depth pruning turned into a leaf keeps its split but is evaluated as a leaf.
    KORVAState pruned = one_split(2);
    pruned.root->ybar = 15.0;
    pruned.root->betas = vec({15.0});
    pruned.root->p_true = 0;
    pruned.root->nc_ix = std::vector<int>{};
    pruned.root->yLB = -kInf;
    pruned.root->yUB = kInf;
    EXPECT_EQ(prediction::predict_encoded_row(s, pruned, row, *pruned.root), 15.0);
    EXPECT_EQ(&prediction::find_leaf_node(pruned, row), pruned.root.get());
}

TEST(Descent, TreeTheSampleDoesNotFitRaisesForOneSampleAndIsNaNInABatch) {
    const KORVASettings s = settings();
    KORVAState no_child = one_split(2);
    no_child.root->right.reset();
    KORVAState bad_column = one_split(2);
    bad_column.root->feature_index = 5;

    const Eigen::MatrixXd X = rows({{0.0, 1.0}, {0.0, 3.0}});
    EXPECT_THROW(prediction::predict_encoded_row(s, no_child, X.row(1).transpose(), *no_child.root), AttributeError);
    EXPECT_THROW(prediction::find_leaf_node(no_child, X.row(1).transpose()), AttributeError);
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(s, no_child, X), vec({10.0, kNaN})));

    EXPECT_THROW(prediction::predict_encoded_row(s, bad_column, X.row(0).transpose(), *bad_column.root), ValueError);
    EXPECT_TRUE(prediction::predict_encoded_rows(s, bad_column, X).array().isNaN().all());
}

}  // namespace
