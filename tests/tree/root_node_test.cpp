// The root node of a depth-0 model: its R² and F-test p-value against scipy
// (tools/reference/root_node_cases.py), and the fields it carries for the walkers and reports.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <variant>

#include "korva_free/errors.hpp"
#include "support/fixture_reader.hpp"
#include "tree/root_node.hpp"

namespace {

using namespace korva_free;
using korva_test::Fixture;

// Wraps a fitted linear model in a single-node tree and checks the node's statistics against
// stored values, its fields against hand-made data, and its refusal of mismatched shapes.
// working_matrix makes predictors with the target as last column, and root_for derives their
// number from the coefficients, so a fixture case needs only a target, coefficients and an SSE.
// Infinite bounds leave the range open in the tests that do not examine it.
constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<std::string> names_for(Eigen::Index p) {
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    return names;
}

std::vector<int> all_columns(Eigen::Index p) {
    std::vector<int> cols;
    for (int j = 0; j < static_cast<int>(p); ++j) cols.push_back(j);
    return cols;
}

// Predictors with a known pattern: column j is a shifted ramp plus the target times j.
Eigen::MatrixXd working_matrix(const Eigen::VectorXd& Y, Eigen::Index p) {
    Eigen::MatrixXd ds(Y.size(), p + 1);
    // Column 0 is a ramp from -1 to 1 plus 0.1·Y, column 1 a ramp from -1 to 2 plus 0.2·Y. The
    // ramps keep the predictors varying even when Y is constant.
    for (Eigen::Index j = 0; j < p; ++j)
        ds.col(j) = Eigen::VectorXd::LinSpaced(Y.size(), -1.0, 1.0 + static_cast<double>(j)) + 0.1 * (double(j) + 1) * Y;
    ds.col(p) = Y;
    return ds;
}

// No values are missing and no scaler is given, so one matrix serves as raw and filled data and
// its predictors as the scaled ones. Y also stands in for the fitted values; the SSE is passed
// separately and need not agree with them.
std::unique_ptr<Node> root_for(const Eigen::VectorXd& Y, const Eigen::VectorXd& betas, double SSE) {
    const Eigen::Index p = betas.size() - 1;
    const Eigen::MatrixXd ds = working_matrix(Y, p);
    return tree::root_node({.betas_LM = betas, .betas_LM_orig = betas, .SSE_LM = SSE, .Y_hat_LM = Y},
                           Y, ds, ds, ds.leftCols(p), std::nullopt, all_columns(p), names_for(p), -kInf, kInf);
}

TEST(RootNode, StatisticsAgreeWithScipy) {
    const Fixture fx = Fixture::load(std::filesystem::path(KORVA_FIXTURE_DIR) / "tree/root_node.txt");
    const std::vector<std::string>& case_names = fx.tokens("names");
    // Of each row the test reads n at 0, the nonzero slopes at 1, the SSE at 2, R² at 4 and the
    // p-value at 5.
    const Eigen::MatrixXd table = fx.matrix("table");
    ASSERT_EQ(static_cast<Eigen::Index>(case_names.size()), table.rows());
    for (Eigen::Index c = 0; c < table.rows(); ++c) {
        const std::string& name = case_names[static_cast<std::size_t>(c)];
        SCOPED_TRACE(name);
        const Eigen::VectorXd Y = fx.vector(name + "_Y");
        const auto node = root_for(Y, fx.vector(name + "_betas"), table(c, 2));
        EXPECT_EQ(*node->n, static_cast<int>(table(c, 0)));
        EXPECT_EQ(*node->p_true, static_cast<int>(table(c, 1)));
        ASSERT_TRUE(node->R2.has_value());
        // NaN in the table marks an undefined R², which the node holds as the text "-". It needs
        // its own branch because a comparison with NaN fails.
        if (std::isnan(table(c, 4))) {
            EXPECT_EQ(std::get<std::string>(*node->R2), "-");
        } else {
            EXPECT_NEAR(std::get<double>(*node->R2), table(c, 4), 1e-12);
        }
        // This tolerance is relative to the value, so tiny p-values are still compared closely; an
        // absolute 1e-12 would accept anything near zero.
        EXPECT_DOUBLE_EQ(*node->Fpval, table(c, 5));
    }
}

TEST(RootNode, IsATerminalNodeWithTheModelsFields) {
    Eigen::VectorXd Y(6);
    Y << 1.0, 3.0, 2.0, 5.0, 4.0, 6.0;
    Eigen::MatrixXd ds(6, 4);
    ds.col(0) << 0.5, 1.0, std::nan(""), 2.0, 2.5, 3.0;  // a missing value, kept in X_node
    ds.col(1).setConstant(7.0);                         // constant after filling: no slope on the node
    ds.col(2) << 6.0, 4.0, 5.0, 2.0, 3.0, 1.0;          // perfectly anti-correlated with Y
    ds.col(3) = Y;
    Eigen::MatrixXd filled = ds;
    // The only cell where filled and ds differ, which lets the checks tell which of them the node
    // keeps.
    filled(2, 0) = 1.5;
    Eigen::VectorXd betas(4), betas_orig(4);
    betas << 3.5, 0.8, 0.0, -0.4;
    betas_orig << 3.0, 0.4, 0.0, -0.2;
    const Scaler scaler{.kind = ScalerKind::standard,
                        .center = Eigen::Vector3d(1.5, 7.0, 3.5),
                        .scale = Eigen::Vector3d(2.0, 1.0, 2.0)};
    // Scaling starts from the filled values, since a NaN would carry through and make the equality
    // check on X_node_scaled fail.
    const Eigen::MatrixXd X_scaled = scaler.transform(filled.leftCols(3));
    const auto node = tree::root_node({.betas_LM = betas,
                                       .betas_LM_orig = betas_orig,
                                       .SSE_LM = 1.25,
                                       .Y_hat_LM = Y.array() + 0.1,
                                       .YLB_root = -1.0,
                                       .YUB_root = 9.0,
                                       .trunc = 3.0,
                                       .keepEN = false,
                                       .sarvo_feats = {0, 2}},
                                      Y, ds, filled, X_scaled, scaler, {0, 2}, {"a", "b", "c"}, 0.0, 8.0);
    EXPECT_TRUE(is_terminal(*node));
    EXPECT_FALSE(node->threshold || node->left || node->right || node->split_type || node->d);
    EXPECT_EQ(node->node_id, 1);
    // The slopes of the non-constant columns only, each paired with its entry of nc_ix.
    EXPECT_EQ(*node->betas, Eigen::Vector3d(3.5, 0.8, -0.4));
    EXPECT_EQ(*node->betas_orig, Eigen::Vector3d(3.0, 0.4, -0.2));
    EXPECT_EQ(*node->nc_ix, (std::vector<int>{0, 2}));
    // Input columns {0, 2} become positions within nc_ix {0, 2}: column 2 is its second entry,
    // hence 1. This matches the shortened betas.
    EXPECT_EQ(*node->sarvo_feats, (std::vector<int>{0, 1}));
    EXPECT_EQ(*node->p_true, 2);
    // The mean of Y, 21 / 6.
    EXPECT_EQ(*node->ybar, 3.5);
    EXPECT_EQ(*node->yLB, 0.0);  // the caller's bound is the tighter one
    // The smaller of the model's 9 and the caller's 8.
    EXPECT_EQ(*node->yUB, 8.0);
    EXPECT_EQ(*node->trunc_star, 3.0);
    EXPECT_EQ(*node->SSE, 1.25);
    EXPECT_FALSE(node->keepEN);
    EXPECT_EQ(*node->row_indices, (std::vector<Eigen::Index>{0, 1, 2, 3, 4, 5}));
    // X_node comes from the unfilled data, so the gap survives.
    EXPECT_TRUE(node->X_node->leftCols(1).hasNaN());
    // The target column is left out, taking four columns to three.
    EXPECT_EQ(node->X_node->cols(), 3);
    EXPECT_EQ(*node->X_node_scaled, X_scaled);
    EXPECT_TRUE(node->scaler.has_value());
    EXPECT_EQ(*node->y_leaf, Y);
    // Strength is judged by absolute correlation: column c equals 7 - Y, so its -1 wins and the
    // sign is kept in topcor.
    EXPECT_EQ(*node->topfeat, "c");
    EXPECT_NEAR(*node->topcor, -1.0, 1e-15);
    EXPECT_FALSE(node->ymin || node->ymax || node->sigma_yL || node->sigma_yH || node->ds);
}

TEST(RootNode, RejectsInconsistentShapes) {
    const Eigen::VectorXd Y = Eigen::VectorXd::LinSpaced(5, 0.0, 4.0);
    const Eigen::MatrixXd ds = working_matrix(Y, 2);
    const Eigen::VectorXd betas = Eigen::Vector3d(1.0, 0.5, 0.5);
    // Varies only the coefficients, the scaled predictors and the column list, so each call below
    // can break one of them.
    auto build = [&](const Eigen::VectorXd& b, const Eigen::MatrixXd& scaled, const std::vector<int>& nc) {
        return tree::root_node({.betas_LM = b, .betas_LM_orig = b, .SSE_LM = 1.0, .Y_hat_LM = Y}, Y, ds, ds,
                               scaled, std::nullopt, nc, {"x0", "x1"}, -kInf, kInf);
    };
    // Two predictors need three coefficients, the intercept included.
    EXPECT_THROW(build(Eigen::Vector2d(1.0, 0.5), ds.leftCols(2), {0, 1}), ValueError);
    EXPECT_THROW(build(betas, ds.leftCols(1), {0, 1}), ValueError);
    // Column 2 would be the target; the predictors are 0 and 1.
    EXPECT_THROW(build(betas, ds.leftCols(2), {0, 2}), ValueError);
    // The consistent call shows that the errors above come from the changed argument and not from
    // the shared setup.
    EXPECT_NO_THROW(build(betas, ds.leftCols(2), {0, 1}));
}

}  // namespace
