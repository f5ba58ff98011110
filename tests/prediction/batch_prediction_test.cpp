// Batch prediction of encoded rows: the same value as the one-row evaluation for every row, the
// overrides cross-validation uses, the final clipping, and what a failing row or table does.
#include "prediction/batch_prediction.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "korva_free/errors.hpp"
#include "prediction/make_prediction.hpp"
#include "support/random_tree.hpp"
#include "tree_fixture.hpp"

using namespace korva_free;
using namespace korva_test;

namespace {

constexpr Eigen::Index p = 6;

KORVAState random_state(std::uint32_t seed) {
    KORVAState state = state_with(RandomTree(p, seed).build(3), static_cast<int>(p));
    state.stat_vals = vec({0.1, -0.2, 0.3, -0.4, 0.5, -0.6});
    state.YLB_root0 = -1.5;
    state.YUB_root0 = 2.0;
    return state;
}

// The one-row evaluation of every row, then the final clipping of the batch.
Eigen::VectorXd row_by_row(const KORVASettings& s, const KORVAState& state, const Eigen::MatrixXd& X, bool truncation) {
    Eigen::VectorXd out(X.rows());
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        double v = prediction::predict_encoded_row(s, state, X.row(i).transpose(), *state.root, truncation);
        if (truncation && s.truncGlobal)
            v = std::min(std::max(v, std::max(*state.YLB_root0, state.y_LB)), std::min(*state.YUB_root0, state.y_UB));
        out[i] = v;
    }
    return out;
}

TEST(BatchPrediction, EqualsTheOneRowEvaluationOfEveryRow) {
    const Eigen::MatrixXd X = random_rows(400, p, 11, 0.15);
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
        for (const bool truncGlobal : {false, true}) {
            for (const bool truncation : {true, false}) {
                KORVAState state = random_state(seed);
                if (seed == 3) state.stat_vals.reset();  // missing values stay missing
                state.y_LB = -1.0;
                const KORVASettings s =
                    settings({.max_depth = 3, .truncGlobal = truncGlobal, .psi = 0.1, .scaling = "stds"});
                const Eigen::VectorXd batch = prediction::predict_encoded_rows(s, state, X, {.truncation = truncation});
                EXPECT_TRUE(same_values(batch, row_by_row(s, state, X, truncation)))
                    << seed << truncGlobal << truncation;
                EXPECT_TRUE(same_values(batch, prediction::predict_encoded_rows(s, state, Table::from_matrix(X), {.truncation = truncation})));
            }
        }
    }
}

TEST(BatchPrediction, OverridesScoreAnotherTreeAndVariantsWithoutTouchingTheModel) {
    const KORVAState state = random_state(1);
    const KORVAState fold = random_state(2);
    const Eigen::MatrixXd X = random_rows(200, p, 12, 0.1);
    const KORVASettings s = settings({.max_depth = 3, .scaling = "stds"});

    // Another tree: as if it were the model's.
    EXPECT_TRUE(
        same_values(prediction::predict_encoded_rows(s, state, X, {.root = fold.root.get()}), prediction::predict_encoded_rows(s, fold, X)));
    // psi 0.1 and global truncation: as if the model's settings said so.
    const KORVASettings variant = settings({.max_depth = 3, .truncGlobal = true, .psi = 0.1, .scaling = "stds"});
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(s, state, X, {.psi = 0.1, .truncGlobal = true}),
                            prediction::predict_encoded_rows(variant, state, X)));
    EXPECT_FALSE(same_values(prediction::predict_encoded_rows(s, state, X, {.psi = 0.1}), prediction::predict_encoded_rows(s, state, X)));
    // The model's own root is still needed only when no tree is given.
    EXPECT_THROW(prediction::predict_encoded_rows(s, KORVAState{}, X), AttributeError);
}

TEST(BatchPrediction, FinalClippingNarrowsTheTargetRangeByTheCallersBounds) {
    // A leaf predicting 1 + 2·x0 within [-100, 100]; the training target ranged over [0, 5].
    KORVAState state = state_with(leaf({.betas = {1.0, 2.0}, .nc_ix = {0}, .p_true = 1, .yLB = -100, .yUB = 100}), 1);
    state.YLB_root0 = 0.0;
    state.YUB_root0 = 5.0;
    state.y_LB = 2.0;  // above YLB_root0: the final lower bound
    const Eigen::MatrixXd X = rows({{-3.0}, {1.0}, {4.0}, {kNaN}});
    const KORVASettings global = settings({.max_depth = 1, .truncGlobal = true, .scaling = "none"});
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(global, state, X), vec({2.0, 3.0, 5.0, kNaN})));
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(global, state, X, {.truncation = false}), vec({-5.0, 3.0, 9.0, kNaN})));
    const KORVASettings local = settings({.max_depth = 1, .scaling = "none"});
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(local, state, X), vec({2.0, 3.0, 9.0, kNaN})));
}

TEST(BatchPrediction, ShapesAndFailures) {
    KORVAState state = state_with(
        split(1, 2, 0, 0.0, constant_leaf(2, -1.0), leaf({.id = 3, .betas = {0.0, 1.0}, .nc_ix = {1}, .p_true = 1})),
        2);
    const KORVASettings s = settings({.max_depth = 1, .scaling = "none"});
    EXPECT_EQ(prediction::predict_encoded_rows(s, state, rows({{1.0, 4.0}})).size(), 1);
    EXPECT_EQ(prediction::predict_encoded_rows(s, state, Eigen::MatrixXd(0, 2)).size(), 0);
    EXPECT_EQ(prediction::predict_encoded_rows(s, state, Table::from_matrix(Eigen::MatrixXd(0, 2))).size(), 0);
    EXPECT_THROW(prediction::predict_encoded_rows(s, state, Eigen::MatrixXd(Eigen::MatrixXd::Zero(2, 3))), ValueError);

    // A text that is not a number costs only its row.
    const Table text({Column::real("x0", std::vector<double>{1, 1, 1}),
                      Column::text("x1", std::vector<std::string>{"2", "two", "3.5"})});
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(s, state, text), vec({2.0, kNaN, 3.5})));

    // A column missing everywhere: filled at the leaf when training saw missing values, else NaN.
    const Eigen::MatrixXd X = rows({{1.0, kNaN}, {-1.0, kNaN}});
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(s, state, X), vec({kNaN, -1.0})));
    state.stat_vals = vec({0.0, 7.0});
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(s, state, X), vec({7.0, -1.0})));
}

TEST(BatchPrediction, DepthZeroRootModelAlwaysFillsAndRaises) {
    KORVAState state = state_with(leaf({.betas = {1.0, 2.0, 3.0}, .nc_ix = {0, 1}, .p_true = 2}), 2);
    state.betas_LM = vec({1.0, 2.0, 3.0});
    state.root_nc_ix = {0, 1};
    state.YLB_root = -100.0;
    state.YUB_root = 100.0;
    state.stat_vals = vec({1.0, 10.0});
    state.df_NAs = Table();
    const KORVASettings s = settings({.max_depth = 0, .scaling = "none"});
    // One row: still an array.
    EXPECT_TRUE(same_values(prediction::predict_encoded_rows(s, state, rows({{1.0, kNaN}})), vec({1.0 + (2.0 + 30.0)})));
    const Table text({Column::real("x0", std::vector<double>{1}), Column::text("x1", std::vector<std::string>{"two"})});
    EXPECT_THROW(prediction::predict_encoded_rows(s, state, text), ValueError);
}

}  // namespace
