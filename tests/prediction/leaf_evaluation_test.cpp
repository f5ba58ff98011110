// Evaluation at the terminal node: filling of missing values, the linear model with and without
// scaling, blending with the node mean, clipping to the node's and the caller's bounds, and notes.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "korva_free/errors.hpp"
#include "korva_free/target_encoder.hpp"
#include "prediction/make_prediction.hpp"
#include "tree_fixture.hpp"

using namespace korva_free;
using namespace korva_test;

namespace {

double predict_one(const KORVASettings& s, const KORVAState& state, const Eigen::VectorXd& row,
                   bool truncation = true) {
    return prediction::predict_encoded_row(s, state, row, *state.root, truncation);
}

TEST(LeafEvaluation, BlendsWithTheMeanAndClips) {
    struct Case {
        const char* name;
        int p_true;
        double Fpval, psi, yLB, yUB, y_LB, y_UB;
        bool truncation;
        double expected;
    };
    // The leaf's model gives 1 + 2·1.5 = 4; its mean is 10.
    const double blended = 10.0 * 0.3 + 4.0 * (1 - 0.3);
    const Case cases[] = {
        {"psi_1_never_blends", 1, 0.3, 1.0, -kInf, kInf, -kInf, kInf, true, 4.0},
        {"weak_model_blends", 1, 0.3, 0.1, -kInf, kInf, -kInf, kInf, true, blended},
        {"p_value_equal_to_psi_does_not_blend", 1, 0.3, 0.3, -kInf, kInf, -kInf, kInf, true, 4.0},
        {"p_value_1_gives_the_mean", 1, 1.0, 0.5, -kInf, kInf, -kInf, kInf, true, 10.0},
        {"no_slope_gives_the_mean", 0, 0.01, 1.0, -kInf, kInf, -kInf, kInf, true, 10.0},
        {"node_upper_bound", 1, 0.3, 1.0, 0.0, 3.0, -kInf, kInf, true, 3.0},
        {"caller_upper_bound", 1, 0.3, 1.0, 0.0, 9.0, -kInf, 3.5, true, 3.5},
        {"caller_lower_bound", 1, 0.3, 1.0, 0.0, 9.0, 5.0, kInf, true, 5.0},
        {"crossed_bounds_give_the_larger_lower", 1, 0.3, 1.0, 6.0, 3.0, -kInf, kInf, true, 6.0},
        {"crossed_bounds_caller_lower_larger", 1, 0.3, 1.0, 6.0, 3.0, 8.0, kInf, true, 8.0},
        {"truncation_off_keeps_the_value", 1, 0.3, 1.0, 0.0, 3.0, 5.0, 3.5, false, 4.0},
    };
    for (const Case& c : cases) {
        KORVAState state = state_with(leaf({.ybar = 10.0,
                                            .betas = {1.0, 2.0},
                                            .nc_ix = {0},
                                            .p_true = c.p_true,
                                            .Fpval = c.Fpval,
                                            .yLB = c.yLB,
                                            .yUB = c.yUB}),
                                      1);
        state.y_LB = c.y_LB;
        state.y_UB = c.y_UB;
        const KORVASettings s = settings({.max_depth = 1, .psi = c.psi, .scaling = "none"});
        EXPECT_EQ(predict_one(s, state, vec({1.5}), c.truncation), c.expected) << c.name;
    }
}

TEST(LeafEvaluation, ValueThatCannotBeEvaluatedStaysNaN) {
    // Training saw no missing value (no stat_vals): the model's column stays missing.
    KORVAState state = state_with(
        leaf({.ybar = 10.0, .betas = {1.0, 2.0}, .nc_ix = {0}, .p_true = 1, .Fpval = 0.01, .yLB = 2.0, .yUB = 5.0}), 2);
    state.y_LB = 3.0;
    const KORVASettings s = settings({.max_depth = 1, .scaling = "none"});
    EXPECT_TRUE(std::isnan(predict_one(s, state, vec({kNaN, 1.0}), true)));
    EXPECT_TRUE(std::isnan(predict_one(s, state, vec({kNaN, 1.0}), false)));
    // A column the model does not use may be missing.
    EXPECT_EQ(predict_one(s, state, vec({1.0, kNaN}), true), 3.0);
    // A model without slopes predicts its mean whatever is missing.
    state.root->p_true = 0;
    EXPECT_EQ(predict_one(s, state, vec({kNaN, kNaN}), true), 5.0);
}

TEST(LeafEvaluation, ScaledModelReadsTheScalersTransformOfTheUsedColumns) {
    const Scaler sc = scaler({0.3, -1.7, 2.9}, {1.1, 0.7, 3.3});
    const std::vector<double> betas{0.25, -1.3, 2.6};
    const Eigen::VectorXd row = vec({0.1, 5.0, -0.77});
    const Eigen::VectorXd z = sc.transform(row);

    KORVAState state = state_with(leaf({.betas = betas, .nc_ix = {0, 2}, .p_true = 2, .scaler = sc}), 3);
    EXPECT_EQ(predict_one(settings({.max_depth = 1, .scaling = "robs"}), state, row),
              betas[0] + (z[0] * betas[1] + z[2] * betas[2]));
    EXPECT_EQ(predict_one(settings({.max_depth = 1, .scaling = "none"}), state, row),
              betas[0] + (row[0] * betas[1] + row[2] * betas[2]));

    // A node that keeps one slope per predictor column (a depth-0 root node) is read at nc_ix.
    KORVAState root_node = state_with(leaf({.betas = {0.25, -1.3, 99.0, 2.6}, .nc_ix = {0, 2}, .p_true = 2}), 3);
    EXPECT_EQ(predict_one(settings({.max_depth = 1, .scaling = "none"}), root_node, row),
              betas[0] + (row[0] * betas[1] + row[2] * betas[2]));

    // Scaling on, but the node has no scaler (or one of another width): an error for one sample.
    state.root->scaler.reset();
    EXPECT_THROW(predict_one(settings({.max_depth = 1}), state, row), AttributeError);
    state.root->scaler = scaler({0.0, 0.0}, {1.0, 1.0});
    EXPECT_THROW(predict_one(settings({.max_depth = 1}), state, row), AttributeError);
    // betas that pair neither with nc_ix nor with every column.
    state.root->betas = vec({1.0, 2.0});
    EXPECT_THROW(predict_one(settings({.max_depth = 1, .scaling = "none"}), state, row), ValueError);
}

TEST(LeafEvaluation, EmptyColumnListGivesTheIntercept) {
    KORVAState state = state_with(leaf({.ybar = 4.0, .betas = {4.5}, .nc_ix = {}, .p_true = 0}), 2);
    EXPECT_EQ(predict_one(settings(), state, vec({kNaN, kNaN})), 4.0);  // the intercept, then the mean
    state.root->p_true = -1;  // no blending rule applies: the intercept itself
    EXPECT_EQ(predict_one(settings(), state, vec({kNaN, kNaN})), 4.5);
}

TEST(LeafEvaluation, FillsMissingValuesAtTheTerminalNodeOnly) {
    std::ostringstream out;
    // Split on column 0 (type 2: missing goes right); the right leaf sums columns 0 and 2.
    auto tree = split(1, 2, 0, 0.0, constant_leaf(2, -1.0),
                      leaf({.id = 3, .betas = {0.0, 1.0, 1.0}, .nc_ix = {0, 2}, .p_true = 2, .Fpval = 0.0}));
    KORVAState state = state_with(std::move(tree), 3);
    state.stat_vals = vec({-5.0, 7.0, 11.0});
    const KORVASettings s = settings({.max_depth = 1, .scaling = "none"});
    // The missing value went right (it was not filled before the descent), then took -5.
    EXPECT_EQ(predict_one(s, state, vec({kNaN, kNaN, kNaN})), -5.0 + 11.0);
    EXPECT_EQ(prediction::find_leaf_node(state, vec({kNaN, 1.0, 1.0})).node_id, 3);

    // With categorical predictors only the non-categorical positions are filled, entry k for the k-th.
    Table train({Column::real("x0", std::vector<double>{1, 2, 3, 4}),
                 Column::text("x1", std::vector<std::string>{"a", "b", "NaN", "a"}),
                 Column::real("x2", std::vector<double>{1, 1, 2, 2})});
    TargetEncoderWrapper encoder({"x1"});
    encoder.fit(train, vec({1.0, 2.0, 6.0, 3.0}));
    state.catvar = std::vector<int>{1};
    state.non_categ_cols = {0, 2};
    state.fitted_encoder = encoder;
    state.stat_vals = vec({-5.0, 11.0});
    state.root->right->nc_ix = std::vector<int>{1, 2};
    const double missing_category = encoder.encoders()[0].second.encode("NaN");
    // A missing category takes the encoding learned for "NaN" through the encoder; column 2 takes 11.
    EXPECT_EQ(prediction::make_prediction(s, state, vec({1.0, kNaN, kNaN}), *state.root, out, {.OOD_info = false}),
              missing_category + 11.0);
    // Statistics that do not cover a missing position are an error.
    state.stat_vals = vec({-5.0});
    EXPECT_THROW(predict_one(s, state, vec({1.0, 0.5, kNaN})), ValueError);
}

TEST(LeafEvaluation, OneValueOfAOnePredictorModel) {
    std::ostringstream out;
    KORVAState state = state_with(
        split(1, 2, 0, 0.0, constant_leaf(2, -1.0), leaf({.id = 3, .betas = {1.0, 2.0}, .nc_ix = {0}, .p_true = 1})),
        1);
    const KORVASettings s = settings({.max_depth = 1, .scaling = "none"});
    EXPECT_EQ(prediction::make_prediction(s, state, 3.0, *state.root, out), 7.0);
    EXPECT_TRUE(std::isnan(prediction::make_prediction(s, state, kNaN, *state.root, out)));
    // A missing value becomes the predictor's statistic at its terminal node.
    state.stat_vals = vec({4.0});
    EXPECT_EQ(prediction::make_prediction(s, state, kNaN, *state.root, out), 9.0);
}

TEST(LeafEvaluation, NotesNameTheUsedColumnsWhenTheyAreFewer) {
    struct Case {
        const char* name;
        std::vector<int> nc_ix;
        std::optional<Eigen::Index> obs_ix;
        std::string expected;
    };
    const Case cases[] = {
        {"two_of_three",
         {0, 2},
         5,
         "ℹ️ Note: only features ['x0' 'x2'] for obs. 5 were non-constant (therefore used) in training terminal "
         "node.\n\n"},
        {"one_of_three",
         {1},
         12,
         "ℹ️ Note: only feature ['x1'] for obs. 12 was non-constant (therefore used) in training terminal "
         "node.\n\n"},
        {"no_row_number",
         {1},
         std::nullopt,
         "ℹ️ Note: only feature ['x1'] for obs. None was non-constant (therefore used) in training terminal "
         "node.\n\n"},
        {"every_column", {0, 1, 2}, 5, ""},
        {"no_column", {}, 5, ""},
    };
    for (const Case& c : cases) {
        std::vector<double> betas(c.nc_ix.size() + 1, 1.0);
        KORVAState state = state_with(leaf({.betas = betas, .nc_ix = c.nc_ix, .p_true = 1}), 3);
        std::ostringstream out;
        prediction::make_prediction(settings({.max_depth = 1, .scaling = "none"}), state, vec({1.0, 2.0, 3.0}),
                                    *state.root, out, {.OOD_info = true, .obs_ix = c.obs_ix});
        EXPECT_EQ(out.str(), c.expected) << c.name;
    }
}

}  // namespace
