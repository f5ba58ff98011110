// Targets and predictors far from unit scale: the model learns what it learns at unit scale. A target
// multiplied by a power of two is fitted in units that undo it exactly, so every fitted value follows
// the power; decimal scales give the same fit up to rounding.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "korva_free/korva_regressor.hpp"
#include "korva_free/warnings.hpp"
#include "platform/clock/clock.hpp"
#include "support/capture_cout.hpp"
#include "tree/walks.hpp"

using namespace korva_free;

namespace {

// Two regimes on the sign of x0, each a line in another column, plus noise. Every column's largest
// magnitude and the target's spread lie in [1, 2): these are the units an extreme fit works in.
struct Data {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

Data two_regimes() {
    std::mt19937 gen(2024);
    std::uniform_real_distribution<double> u(-1.5, 1.5), noise(-0.01, 0.01);
    Data d{Eigen::MatrixXd(300, 3), Eigen::VectorXd(300)};
    for (Eigen::Index i = 0; i < 300; ++i) {
        for (Eigen::Index j = 0; j < 3; ++j) d.X(i, j) = u(gen);
        d.y[i] = (d.X(i, 0) > 0 ? 1.2 * d.X(i, 1) : -0.7 * d.X(i, 2)) + noise(gen);
    }
    d.X.row(0) << 1.5, -1.5, 1.5;
    d.y *= std::ldexp(1.0, -std::ilogb(d.y.maxCoeff() - d.y.minCoeff()));
    return d;
}

struct Fit {
    KORVARegressor model;
    Eigen::VectorXd predictions;
};

void fit(Fit& f, const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    const clock::TestClock fixed("2024-03-05", 50.0);
    korva_test::CaptureCout quiet;
    f.model.fit(X, y);
    f.predictions = f.model.predict(X);
}

bool same(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    return a.rows() == b.rows() && a.cols() == b.cols() && ((a.array() == b.array()) || (a.array().isNaN() && b.array().isNaN())).all();
}

std::vector<int> leaf_slopes(const KORVARegressor& model) {
    std::vector<int> slopes;
    for (const Node* leaf : tree::terminal_nodes(model.root.get())) slopes.push_back(leaf->p_true.value_or(-1));
    return slopes;
}

TEST(ExtremeScales, ATargetTimesAPowerOfTwoIsTheSameFitInOtherUnits) {
    const Data d = two_regimes();
    Fit plain;
    fit(plain, d.X, d.y);
    ASSERT_GE(plain.model.num_leaves, 2);
    // 2^-1000 and 2^1000: sums of squares under- and overflow; 2^-80: the penalty paths of the leaf
    // models floor at 1e-15 and their coefficients were all zero; 2^80: the cross-validated R² moved.
    for (const int e : {-1000, -80, 80, 1000}) {
        Fit scaled;
        fit(scaled, d.X, d.y * std::ldexp(1.0, e));
        EXPECT_EQ(scaled.predictions, plain.predictions * std::ldexp(1.0, e)) << e;
        EXPECT_EQ(scaled.model.modelR2, plain.model.modelR2) << e;
        EXPECT_EQ(scaled.model.R2_CV_Avg, plain.model.R2_CV_Avg) << e;
        EXPECT_TRUE(same(*scaled.model.ProCV_R2_results, *plain.model.ProCV_R2_results)) << e;
        EXPECT_EQ(scaled.model.max_depth, plain.model.max_depth) << e;
        EXPECT_EQ(leaf_slopes(scaled.model), leaf_slopes(plain.model)) << e;
        // The fitted state is in the caller's units.
        EXPECT_EQ(*scaled.model.Ymax_root, std::ldexp(*plain.model.Ymax_root, e)) << e;
        const Node* leaf = tree::terminal_nodes(scaled.model.root.get()).front();
        const Node* plain_leaf = tree::terminal_nodes(plain.model.root.get()).front();
        EXPECT_EQ(*leaf->betas_orig, *plain_leaf->betas_orig * std::ldexp(1.0, e)) << e;
        EXPECT_EQ(*leaf->SSE, std::ldexp(*plain_leaf->SSE, 2 * e)) << e;
        EXPECT_EQ(*leaf->yUB, std::ldexp(*plain_leaf->yUB, e)) << e;
        EXPECT_EQ(scaled.model.y_LB, -std::numeric_limits<double>::infinity()) << e;
    }
}

TEST(ExtremeScales, DecimalScalesKeepTheLeafModels) {
    const Data d = two_regimes();
    Fit plain;
    fit(plain, d.X, d.y);
    struct Case {
        const char* what;
        double target, predictors;
    };
    // Before: R² 0.009 with every leaf a constant for y × 1e-20 and X × 1e-20, and "Constant y vector"
    // for y × 1e-300; sums of squares overflow for y × 1e154 and the predictors' squares for X × 1e200.
    const Case cases[] = {{"y × 1e-20", 1e-20, 1}, {"y × 1e20", 1e20, 1},     {"X × 1e-20", 1, 1e-20},
                          {"y × 1e-300", 1e-300, 1}, {"y × 1e154", 1e154, 1}, {"X × 1e200", 1, 1e200}};
    for (const Case& c : cases) {
        Fit scaled;
        CaptureWarnings warnings;
        fit(scaled, d.X * c.predictors, d.y * c.target);
        EXPECT_NEAR(*scaled.model.modelR2, *plain.model.modelR2, 1e-9) << c.what;
        EXPECT_EQ(leaf_slopes(scaled.model), leaf_slopes(plain.model)) << c.what;
        EXPECT_TRUE(warnings.caught().empty()) << c.what << ": " << warnings.caught().front().message;
    }
}

// One column in tiny units among ordinary ones: the split search weighs it as its own least squares
// do, but the leaf models see it at unit scale and keep its slopes.
TEST(ExtremeScales, AColumnInTinyUnitsKeepsItsSlopesInTheLeaves) {
    const Data d = two_regimes();
    Eigen::MatrixXd X = d.X;
    X.col(1) *= 1e-20;
    Fit scaled;
    fit(scaled, X, d.y);
    for (const Node* leaf : tree::terminal_nodes(scaled.model.root.get())) EXPECT_GE(leaf->p_true.value_or(0), 1);
    EXPECT_GT(*scaled.model.modelR2, 0.9);
}

}  // namespace
