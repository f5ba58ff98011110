// The exact explainer against brute-force Shapley values from numpy (tools/reference/shapley_cases.py)
// on a piecewise-linear function: a depth-2 tree with a linear model in each leaf, missing values
// routed left by the splits and filled before the leaf models.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "platform/shapley/explainer.hpp"
#include "shapley_support.hpp"
#include "support/fixture_reader.hpp"

namespace {

using korva_free::shapley::Explainer;
using korva_free::shapley::Explanation;

// Rebuilds each stored case's model as a callable and holds the explainer's output against the
// stored numbers. tree_of reads splits, leaf coefficients and fill values from the fixture, and
// the resulting PiecewiseTree goes to the Explainer together with the background rows. Its call
// operator routes each row through goes_left and then evaluates the linear model of the leaf
// reached. The test compares base value, contributions and their sum to 1e-12.
struct PiecewiseTree {
    std::array<Eigen::Index, 3> feature{};
    std::array<double, 3> threshold{};
    Eigen::MatrixXd leaf_coef;  // 4 × (p + 1), intercept first
    Eigen::VectorXd fill;

    // The NaN test must be explicit, because NaN <= threshold is false and would send a missing
    // value right. A value equal to the threshold goes left.
    bool goes_left(int node, const Eigen::MatrixXd& Z, Eigen::Index i) const {
        const double v = Z(i, feature[static_cast<std::size_t>(node)]);
        return std::isnan(v) || v <= threshold[static_cast<std::size_t>(node)];
    }
    Eigen::VectorXd operator()(const Eigen::MatrixXd& Z) const {
        Eigen::VectorXd out(Z.rows());
        for (Eigen::Index i = 0; i < Z.rows(); ++i) {
            // Node 0 is the root, node 1 its left child and node 2 its right child. Right at the
            // root and then left at node 2, for example, gives leaf 2.
            const int leaf = goes_left(0, Z, i) ? (goes_left(1, Z, i) ? 0 : 1) : (goes_left(2, Z, i) ? 2 : 3);
            double y = leaf_coef(leaf, 0);
            // Filling happens only here, after routing, so a fill value above a threshold cannot
            // move a missing value to another leaf.
            for (Eigen::Index j = 0; j < Z.cols(); ++j)
                y += leaf_coef(leaf, j + 1) * (std::isnan(Z(i, j)) ? fill(j) : Z(i, j));
            out(i) = y;
        }
        return out;
    }
};

PiecewiseTree tree_of(const korva_test::Fixture& fx) {
    PiecewiseTree tree;
    const Eigen::VectorXd feature = fx.vector("split_feature"), threshold = fx.vector("split_threshold");
    for (std::size_t k = 0; k < 3; ++k) {
        tree.feature[k] = static_cast<Eigen::Index>(feature(static_cast<Eigen::Index>(k)));
        tree.threshold[k] = threshold(static_cast<Eigen::Index>(k));
    }
    tree.leaf_coef = fx.matrix("leaf_coef");
    tree.fill = fx.vector("fill");
    return tree;
}

TEST(ShapleyReference, ExactValuesEqualTheBruteForceOfNumpy) {
    const auto files = korva_test::fixture_files("shapley");
    // Without this count an empty fixture directory would let the loop run zero times and the test
    // pass.
    ASSERT_EQ(files.size(), 5u);
    for (const auto& file : files) {
        const auto fx = korva_test::Fixture::load(file);
        const Eigen::MatrixXd background = fx.matrix("background");
        const Eigen::VectorXd x = fx.vector("x"), expected = fx.vector("values");
        const Explainer explainer(tree_of(fx), background, korva_test::shapley::names_of(background.cols()));
        const Explanation e = explainer.explain(x);

        const std::string what = file.filename().string();
        EXPECT_NEAR(e.base_value, fx.number("base_value"), 1e-12) << what;
        for (Eigen::Index j = 0; j < x.size(); ++j) {
            EXPECT_NEAR(e.values(j), expected(j), 1e-12) << what << " feature " << j;
            // Within 1e-12 a rounding residue would still pass, so a stored zero is also checked
            // for exact equality.
            if (expected(j) == 0.0) {
                EXPECT_EQ(e.values(j), 0.0) << what << ": a constant feature gets exactly 0";
            }
        }
        EXPECT_NEAR(e.base_value + e.values.sum(), fx.number("prediction"), 1e-12) << what;
    }
}

}  // namespace
