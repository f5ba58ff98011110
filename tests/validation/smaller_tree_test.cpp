// Pruning a fold tree to a smaller depth in place: which nodes are refitted, what a refit writes (the
// leaf model of cross-validation on the node's filled and scaled rows, or its mean when every column
// is constant), its F-test p-value, missing values, the unscaled non-stationary series, and cuts that
// compose deepest first.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "korva_free/errors.hpp"
#include "korva_free/node.hpp"
#include "model/scaling.hpp"
#include "platform/distributions/distributions.hpp"
#include "support/lcg.hpp"
#include "tree/leaf_model.hpp"
#include "tree/truncation.hpp"
#include "validation/smaller_tree.hpp"

using namespace korva_free;
using korva_free::validation::make_smaller_tree;

namespace {

// Rows with three predictors in [-1, 1) and y = 2·x0 + 1 + noise, or a constant-column matrix.
Eigen::MatrixXd node_rows(Eigen::Index n, unsigned seed, bool constant_predictors = false) {
    // The generator is seeded here, so the same arguments give the same rows. Tests use this to
    // rebuild a node's data: node_rows(60, 3) is also the default left half of FoldTree.
    korva_test::Lcg rng(seed);
    Eigen::MatrixXd ds(n, 4);
    for (Eigen::Index i = 0; i < n; ++i) {
        // Constant mode gives the columns 0, 0.5 and 1.0, each without any spread.
        for (Eigen::Index j = 0; j < 3; ++j) ds(i, j) = constant_predictors ? 0.5 * j : rng.uniform();
        // In constant mode x0 is 0, so the extra term lets y range over about -2.3 to 4.3. That is
        // wide enough to pass both ends of the root range 0.2 to 2.5 used in settings().
        ds(i, 3) = 2.0 * ds(i, 0) + 1.0 + 0.3 * rng.uniform() + (constant_predictors ? 3 * rng.uniform() : 0.0);
    }
    return ds;
}

// A grown leaf holds a mean and a single coefficient but no rows and no depth, so there is nothing
// here from which it could be refitted.
std::unique_ptr<Node> grown_leaf(int id) {
    auto leaf = std::make_unique<Node>();
    leaf->ybar = 0.0;
    leaf->betas = Eigen::VectorXd::Zero(1);
    leaf->node_id = id;
    return leaf;
}

// Takes ownership of both children and of its copy of the rows. No ybar is set, unlike in
// grown_leaf, and the tests expect is_terminal to be false until pruning has refitted the node.
std::unique_ptr<Node> split(int depth, Eigen::MatrixXd ds, std::unique_ptr<Node> left, std::unique_ptr<Node> right,
                            int id) {
    auto node = std::make_unique<Node>();
    node->split_type = 2;
    node->feature_index = 0;
    node->threshold = 0.0;
    node->betas = Eigen::VectorXd::Zero(4);  // a split keeps its own fit: not a leaf mean
    node->ds = std::move(ds);
    node->d = depth;
    node->left = std::move(left);
    node->right = std::move(right);
    node->node_id = id;
    return node;
}

// The matrix handed to pruning for trees whose split nodes keep their rows.
const Eigen::MatrixXd kNoMatrix;

// A depth-2 tree as cross-validation grows it: split nodes keep their rows and depth.
struct FoldTree {
    // These members stay as reference copies, since the tree gets its own. They are declared
    // before root because the constructor stacks both to build it.
    Eigen::MatrixXd left_rows = node_rows(60, 3);
    Eigen::MatrixXd right_rows = node_rows(70, 4);
    std::unique_ptr<Node> root;
    // By default the root gets 60 + 70 = 130 rows, the left block first. A test passes its own
    // left rows to change one child while the right one stays ordinary.
    FoldTree(Eigen::MatrixXd left = node_rows(60, 3)) : left_rows(std::move(left)) {
        Eigen::MatrixXd all(left_rows.rows() + right_rows.rows(), 4);
        all << left_rows, right_rows;
        // Ids run depth first: 1 for the root, 2 to 4 on the left, 5 to 7 on the right. The rows
        // are assigned by block, not by the threshold on column 0, so a test must take a node's
        // data from ds and not from the split rule.
        root = split(0, all, split(1, left_rows, grown_leaf(3), grown_leaf(4), 2),
                     split(1, right_rows, grown_leaf(6), grown_leaf(7), 5), 1);
    }
};

// Each call returns a fresh object, so a test can alter its copy without affecting others. The
// bounds -10 and 10 lie well outside y, while 0.2 and 2.5 lie inside its range and can therefore
// bind when truncGlobal is on.
tree::GrowthSettings settings() {
    tree::GrowthSettings s;
    s.trunc_list = std::string("auto");
    s.leaf.truncation.YLB_root0 = -10, s.leaf.truncation.YUB_root0 = 10;
    s.Ymin_root = 0.2, s.Ymax_root = 2.5;
    return s;
}

// The leaf model the refit of `ds` must carry: fitted on the node's scaled non-constant columns.
tree::LeafFit expected_fit(const tree::GrowthSettings& s, const Eigen::MatrixXd& ds, double tolerance) {
    // The expectation is built with the library's own scaling and fitting functions. It therefore
    // checks that pruning passes them the right rows, columns and tolerance, not that the solver
    // itself is correct. The scaler is dereferenced unchecked, so use this only with data for
    // which scale_X returns one.
    const Eigen::MatrixXd X = ds.leftCols(3);
    const Eigen::VectorXd Y = ds.col(3);
    const std::optional<Scaler> scaler = model::scale_X(X, s.scaling);
    return tree::fit_leaf_model(s.leaf, tree::resolve_trunc_list(s.trunc_list, false), scaler->transform(X), Y,
                                tree::get_leaf_sigmas(Y), scaler, std::vector<int>{0, 1, 2}, tolerance);
}

// The fit is compared exactly because the same functions must have seen the same input. Only the
// p-value, recomputed here by another route, gets a tolerance. A failing ASSERT leaves this helper
// before the optionals are read, but the calling test goes on.
void expect_refit(const Node& node, const tree::LeafFit& fit, const Eigen::MatrixXd& ds) {
    const Eigen::VectorXd Y = ds.col(3);
    ASSERT_TRUE(is_terminal(node));
    EXPECT_EQ(*node.betas, fit.leaf_betas);
    EXPECT_EQ(*node.SSE, fit.leaf_SSE);
    EXPECT_EQ(*node.yLB, fit.leaf_yLB);
    EXPECT_EQ(*node.yUB, fit.leaf_yUB);
    EXPECT_EQ(*node.trunc_star, fit.t_star);
    EXPECT_EQ(node.keepEN, fit.keepEN);
    EXPECT_DOUBLE_EQ(*node.ybar, Y.mean());
    EXPECT_EQ(*node.ymin, Y.minCoeff());
    EXPECT_EQ(*node.ymax, Y.maxCoeff());
    EXPECT_EQ(*node.n, ds.rows());
    EXPECT_EQ(*node.nc_ix, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(node.scaler.has_value());
    // Counts the nonzero ones among the three predictor coefficients. With 60 rows and one
    // survivor, dfd is 60 - 1 - 1 = 58. The count divides in F below, so the data must keep at
    // least one predictor, which the slope of 2 on x0 provides.
    const int p_true = static_cast<int>((fit.leaf_betas.tail(3).array() != 0).count());
    EXPECT_EQ(*node.p_true, p_true);
    const double SST = (Y.array() - *node.ybar).square().sum();
    const double dfd = static_cast<double>(ds.rows() - p_true - 1);
    const double F = ((SST - fit.leaf_SSE) / p_true) / (fit.leaf_SSE / dfd);
    EXPECT_NEAR(*node.Fpval, 1.0 - distributions::f_cdf(F, p_true, dfd), 1e-12);
}

TEST(SmallerTree, NodesAtTheTargetDepthBecomeLeavesAndKeepTheirSubtrees) {
    // The root has depth 0 and its children depth 1, so a cut at 1 must refit exactly the two
    // children. The empty matrix is enough because every split still has its ds.
    FoldTree t;
    const tree::GrowthSettings s = settings();
    EXPECT_FALSE(make_smaller_tree(s, *t.root, 1, kNoMatrix).scaling_none);
    EXPECT_FALSE(is_terminal(*t.root)) << "above the target depth";
    // Depth 1 solves with tolerance 0.0001 when EN_tol is 'auto'.
    expect_refit(*t.root->left, expected_fit(s, t.left_rows, 0.0001), t.left_rows);
    expect_refit(*t.root->right, expected_fit(s, t.right_rows, 0.0001), t.right_rows);
    EXPECT_TRUE(t.root->left->left && t.root->left->right) << "children stay attached";
    EXPECT_EQ(t.root->left->split_type, 2);
    EXPECT_EQ(t.root->left->d, 1);
}

TEST(SmallerTree, CutsComposeDeepestFirst) {
    FoldTree t;
    const tree::GrowthSettings s = settings();
    make_smaller_tree(s, *t.root, 1, kNoMatrix);
    // This must be a copy taken between the two cuts. A reference would compare the coefficients
    // with themselves and pass whatever the second cut did.
    const Eigen::VectorXd left_betas = *t.root->left->betas;
    make_smaller_tree(s, *t.root, 0, kNoMatrix);
    // The root is refitted from its own 130 rows and not from the leaves below it, and depth 0
    // uses the tighter tolerance 1e-05 instead of 0.0001.
    expect_refit(*t.root, expected_fit(s, *t.root->ds, 1e-05), *t.root->ds);
    EXPECT_EQ(*t.root->left->betas, left_betas) << "below the cut nothing changes";
}

TEST(SmallerTree, DepthWithoutSplitNodesLeavesTheTreeUnchanged) {
    FoldTree t;
    // The nodes at depth 2 are already leaves, so the call finds nothing to refit. The zero
    // coefficient from grown_leaf would be replaced if one were touched.
    make_smaller_tree(settings(), *t.root, 2, kNoMatrix);
    EXPECT_FALSE(is_terminal(*t.root->left));
    EXPECT_FALSE(is_terminal(*t.root->right));
    EXPECT_EQ(*t.root->left->left->betas, Eigen::VectorXd::Zero(1));
}

TEST(SmallerTree, ConstantColumnsLearnTheMeanWithinTheTrainingRange) {
    // Only the left child has constant columns; the right child keeps ordinary rows and takes the
    // normal path in the same call.
    FoldTree t(node_rows(40, 9, true));
    tree::GrowthSettings s = settings();
    // Makes the root's range limit the leaf's bounds, which the yLB and yUB checks below depend
    // on.
    s.leaf.truncation.truncGlobal = true;
    make_smaller_tree(s, *t.root, 1, kNoMatrix);
    const Node& leaf = *t.root->left;
    const Eigen::VectorXd Y = t.left_rows.col(3);
    const tree::LeafSigmas sigmas = tree::get_leaf_sigmas(Y);
    ASSERT_TRUE(is_terminal(leaf));
    EXPECT_EQ(leaf.betas->size(), 1);
    EXPECT_DOUBLE_EQ((*leaf.betas)[0], Y.mean());
    EXPECT_EQ(*leaf.p_true, 0);
    // With no predictor in the model there is nothing to test, so the p-value is exactly 1 and not
    // the result of a division by p_true = 0.
    EXPECT_EQ(*leaf.Fpval, 1.0);
    EXPECT_EQ(*leaf.trunc_star, 0.1);
    EXPECT_FALSE(leaf.keepEN);
    EXPECT_TRUE(leaf.nc_ix->empty());
    // The bound is the leaf's minimum widened by 0.1 sigma, then held inside the root range. For
    // example, a minimum of -1.0 with sigma 0.5 gives -1.05, which is raised to 0.2. The upper
    // bound mirrors this with 2.5.
    EXPECT_EQ(*leaf.yLB, std::max(sigmas.Ymin - 0.1 * sigmas.sigma_YL, 0.2));
    EXPECT_EQ(*leaf.yUB, std::min(sigmas.Ymax + 0.1 * sigmas.sigma_YH, 2.5));
    EXPECT_NEAR(*leaf.SSE, (Y.array() - Y.mean()).square().sum(), 1e-12);
}

TEST(SmallerTree, MissingValuesAreFilledFromTheTrainingStatistics) {
    Eigen::MatrixXd rows = node_rows(60, 3);
    Eigen::MatrixXd filled = rows;
    // Rows 0, 7, ..., 56 lose column 1, nine of the 60. The twin matrix holds 0.25 there, the
    // statistic set for that column below, so the expected scaler is also computed on filled
    // values.
    for (Eigen::Index i = 0; i < rows.rows(); i += 7) {
        rows(i, 1) = std::numeric_limits<double>::quiet_NaN();
        filled(i, 1) = 0.25;
    }
    FoldTree t(rows);
    tree::GrowthSettings s = settings();
    s.imputation = {.catvar = std::nullopt, .non_categ_cols = {0, 1, 2}, .has_NAs = true,
                    .stat_vals = Eigen::Vector3d(0.0, 0.25, 0.0)};
    make_smaller_tree(s, *t.root, 1, kNoMatrix);
    expect_refit(*t.root->left, expected_fit(s, filled, 0.0001), filled);
}

TEST(SmallerTree, NonStationarySeriesIsModelledUnscaled) {
    tree::GrowthSettings s = settings();
    s.leaf.TS = s.leaf.truncation.TS = true;
    s.leaf.truncation.notStationary = true;
    // The threshold lies between the two node sizes, so one call covers both outcomes: 60 rows are
    // still scaled, 70 are not. One unscaled node is enough for scaling_none to be true.
    s.leaf.truncation.min_samples_trunc = 65;
    FoldTree t;  // 60 rows on the left, 70 on the right
    EXPECT_TRUE(make_smaller_tree(s, *t.root, 1, kNoMatrix).scaling_none);
    EXPECT_TRUE(t.root->left->scaler.has_value()) << "60 rows: below min_samples_trunc";
    EXPECT_FALSE(t.root->right->scaler.has_value());

    // A new tree is needed because the first has been cut already. With the threshold at 100 both
    // nodes fall below it, so the flag stays false although the series is still marked
    // non-stationary.
    FoldTree small;
    s.leaf.truncation.min_samples_trunc = 100;
    EXPECT_FALSE(make_smaller_tree(s, *small.root, 1, kNoMatrix).scaling_none);
}

// Fold trees keep the positions of a split node's rows in the matrix they grew on, not the rows: the
// refit reads them there and equals the refit of the rows themselves, at every cut.
TEST(SmallerTree, SplitNodesKeepingRowPositionsReadTheirRowsFromTheMatrix) {
    FoldTree kept, positioned;
    // The left rows at odd positions, the right rows after them, other rows everywhere else.
    Eigen::MatrixXd whole = node_rows(200, 11);
    std::vector<Eigen::Index> left, right, all;
    // Left positions are 1, 3, ..., 119 and right ones 130 to 199, so they never overlap and just
    // fit the 200 rows. Even positions and 120 to 129 hold unrelated rows, so a wrong lookup would
    // change the fit.
    for (Eigen::Index i = 0; i < kept.left_rows.rows(); ++i) left.push_back(2 * i + 1);
    for (Eigen::Index i = 0; i < kept.right_rows.rows(); ++i) right.push_back(130 + i);
    for (std::size_t i = 0; i < left.size(); ++i) whole.row(left[i]) = kept.left_rows.row(static_cast<Eigen::Index>(i));
    for (std::size_t i = 0; i < right.size(); ++i) whole.row(right[i]) = kept.right_rows.row(static_cast<Eigen::Index>(i));
    // Left before right, the same order as the stacked rows in the root's ds. The exact
    // comparisons below need the rows in equal order, since summing in another order can round
    // differently.
    all = left;
    all.insert(all.end(), right.begin(), right.end());
    for (auto [node, rows] : {std::pair{positioned.root.get(), &all}, std::pair{positioned.root->left.get(), &left},
                              std::pair{positioned.root->right.get(), &right}}) {
        // Without ds, the positions are the only way to the rows.
        node->ds.reset();
        node->row_indices = *rows;
    }
    const tree::GrowthSettings s = settings();
    // Deepest cut first, on the same two trees, so the second pass also checks a root whose
    // children were refitted before.
    for (const int depth : {1, 0}) {
        SCOPED_TRACE(depth);
        make_smaller_tree(s, *kept.root, depth, kNoMatrix);
        make_smaller_tree(s, *positioned.root, depth, whole);
        for (auto [a, b] : {std::pair{kept.root.get(), positioned.root.get()},
                            std::pair{kept.root->left.get(), positioned.root->left.get()},
                            std::pair{kept.root->right.get(), positioned.root->right.get()}}) {
            // After the cut at 1 the root is still a split without results such as SSE. Those
            // fields are therefore compared as optionals, where two empty ones are equal; betas
            // can be dereferenced because split() sets them.
            ASSERT_EQ(a->betas.has_value(), b->betas.has_value());
            EXPECT_EQ(*a->betas, *b->betas);
            EXPECT_EQ(a->SSE, b->SSE);
            EXPECT_EQ(a->ybar, b->ybar);
            EXPECT_EQ(a->yLB, b->yLB);
            EXPECT_EQ(a->yUB, b->yUB);
            EXPECT_EQ(a->Fpval, b->Fpval);
            EXPECT_EQ(a->n, b->n);
        }
    }
}

TEST(SmallerTree, SplitNodeWithoutRowsOrValidPositionsIsAnError) {
    FoldTree t;
    // First case: the node has neither rows nor positions. The second supplies positions, but 500
    // lies outside a matrix of 100 rows, whose last valid position is 99.
    t.root->left->ds.reset();
    EXPECT_THROW(make_smaller_tree(settings(), *t.root, 1, kNoMatrix), ValueError);
    t.root->left->row_indices = std::vector<Eigen::Index>{0, 1, 500};
    const Eigen::MatrixXd whole = node_rows(100, 12);
    EXPECT_THROW(make_smaller_tree(settings(), *t.root, 1, whole), ValueError);
}

}  // namespace
