// Scoring one candidate: the total sum of squares with its floor, mean fits when no column varies,
// clipping of fitted values to the training target's range, and one slope per non-constant column.
#include <gtest/gtest.h>

#include <sstream>

#include "model/shared_routines.hpp"
#include "tree/split_scoring.hpp"

namespace {

using korva_free::tree::ScoringSettings;

// The solver notices of these well-posed fits: none.
std::ostringstream notices;

TEST(SplitScoring, FastSstAndItsFloor) {
    struct Case {
        Eigen::VectorXd y;
        double sst;
    } cases[] = {{Eigen::Vector3d(2.0, 2.0, 2.0), 1e-09}, {Eigen::Vector2d(1.0, 3.0), 2.0},
                 {Eigen::VectorXd::Constant(1, 5.0), 1e-09}, {Eigen::Vector4d(0.0, 1.0, 2.0, 3.0), 5.0},
                 // Far from zero the deviations keep their digits: y·y − (Σy)²/n would lose all of them.
                 {Eigen::Vector2d(1e9, 1e9 + 2.0), 2.0}, {Eigen::Vector3d(1e12, 1e12, 1e12), 1e-09}};
    for (const Case& c : cases) EXPECT_EQ(korva_free::tree::fast_sst(c.y), c.sst);
}

Eigen::MatrixXd rows_of(std::initializer_list<std::initializer_list<double>> rows) {
    Eigen::MatrixXd m(static_cast<Eigen::Index>(rows.size()), static_cast<Eigen::Index>(rows.begin()->size()));
    Eigen::Index i = 0;
    for (const auto& r : rows) {
        Eigen::Index j = 0;
        for (double v : r) m(i, j++) = v;
        ++i;
    }
    return m;
}

TEST(SplitScoring, MeanFitsWhenEveryColumnIsConstant) {
    // Column 0 is constant once its missing value is filled with 1; so is column 1.
    const Eigen::MatrixXd node = rows_of({{1, 7, 1}, {std::nan(""), 7, 2}, {1, 7, 4}, {1, 7, 9}});
    ScoringSettings s;
    s.imputation = {.catvar = std::nullopt, .non_categ_cols = {}, .has_NAs = true, .stat_vals = Eigen::Vector2d(1.0, 7.0)};
    const auto score = korva_free::tree::SSE_reduction_wrapper(s, node, node.topRows(2), node.bottomRows(2), notices);
    const auto sum_sq = [](const Eigen::VectorXd& y) { return korva_free::model::SSE(y, y.mean()); };
    EXPECT_DOUBLE_EQ(score.SSE_red, sum_sq(node.col(2)) - sum_sq(node.col(2).head(2)) - sum_sq(node.col(2).tail(2)));
    ASSERT_EQ(score.betas.size(), 1);  // the node's mean stands for its coefficients
    EXPECT_DOUBLE_EQ(score.betas(0), 4.0);
    EXPECT_DOUBLE_EQ(score.R2_left, 0.0);
}

TEST(SplitScoring, FittedValuesAreClippedToTheTargetRange) {
    const Eigen::MatrixXd X = rows_of({{0}, {1}, {2}, {3}});
    const Eigen::Vector4d y(0.0, 0.0, 0.0, 10.0);
    ScoringSettings s;
    const auto unclipped = korva_free::tree::process_node(s, {0}, X, y, notices);
    ASSERT_EQ(unclipped.betas.size(), 2);  // intercept and one slope
    EXPECT_NEAR(unclipped.fitted(0), -2.0, 1e-9);
    s.YLB_root0 = 0.0, s.YUB_root0 = 5.0;
    const auto clipped = korva_free::tree::process_node(s, {0}, X, y, notices);
    EXPECT_EQ(clipped.fitted(0), 0.0);
    EXPECT_EQ(clipped.fitted(3), 5.0);
    EXPECT_NEAR(clipped.fitted(2), 4.0, 1e-9);  // inside the range: unchanged
}

TEST(SplitScoring, ReductionAndSideR2) {
    // y = 2x exactly on each side with a jump between them: both sides fit perfectly.
    const Eigen::MatrixXd node = rows_of({{0, 0}, {1, 2}, {2, 4}, {3, 16}, {4, 18}, {5, 20}});
    const auto score = korva_free::tree::SSE_reduction_wrapper({}, node, node.topRows(3), node.bottomRows(3), notices);
    EXPECT_NEAR(score.R2_left, 1.0, 1e-12);
    EXPECT_NEAR(score.R2_right, 1.0, 1e-12);
    const Eigen::VectorXd y = node.col(1);
    const auto node_fit = korva_free::tree::process_node({}, {0}, node.leftCols(1), y, notices);
    EXPECT_NEAR(score.SSE_red, korva_free::model::SSE(y, node_fit.fitted), 1e-9);
    EXPECT_EQ(score.betas, node_fit.betas);
}

}  // namespace
