// Raw permutation importance as a method of the model: its own quiet prediction, the column put
// back, a floor at 0, and the argument checks.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "korva_free/errors.hpp"
#include "korva_free/korva_regressor.hpp"
#include "support/capture_cout.hpp"

namespace {

using namespace korva_free;

struct Fitted {
    KORVARegressor model{{.max_depth = 1, .CV = "none", .verboseCV = 0}};
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    double MSPE = 0.0;
};

// y = 3·x0 + noise; x1 and x2 are noise.
Fitted fitted() {
    Fitted f;
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    f.X.resize(200, 3);
    f.y.resize(200);
    for (Eigen::Index i = 0; i < 200; ++i) {
        f.X(i, 0) = unit(rng), f.X(i, 1) = unit(rng), f.X(i, 2) = unit(rng);
        f.y(i) = 3.0 * f.X(i, 0) + 0.1 * unit(rng);
    }
    korva_test::CaptureCout quiet;
    f.model.fit(f.X, f.y);
    f.MSPE = (f.y - f.model.predict(f.X)).squaredNorm() / 200.0;
    return f;
}

TEST(RawPermutationImportance, ShufflesOneColumnThroughTheModelsOwnPrediction) {
    Fitted f = fitted();
    const Eigen::MatrixXd before = f.X;
    korva_test::CaptureCout out;
    const double strong = f.model.get_Perm_raw_imp(0, 200, f.X, before.col(0), f.y, f.MSPE);
    EXPECT_GT(strong, 10.0);  // the error grows many times without x0
    EXPECT_EQ(f.X, before);
    EXPECT_GE(f.model.get_Perm_raw_imp(1, 200, f.X, before.col(1), f.y, f.MSPE), 0.0);
    EXPECT_EQ(f.X, before);
    // A column of equal values: the shuffle changes nothing.
    Eigen::MatrixXd flat = before;
    flat.col(2).setConstant(0.25);
    const double MSPE_flat = (f.y - f.model.predict(flat)).squaredNorm() / 200.0;
    EXPECT_NEAR(f.model.get_Perm_raw_imp(2, 200, flat, flat.col(2), f.y, MSPE_flat), 0.0, 1e-12);
    EXPECT_EQ(out.text(), "");
}

TEST(RawPermutationImportance, RejectsArgumentsThatDoNotFit) {
    Fitted f = fitted();
    const Eigen::VectorXd column = f.X.col(0);
    EXPECT_THROW(f.model.get_Perm_raw_imp(3, 200, f.X, column, f.y, f.MSPE), ValueError);
    EXPECT_THROW(f.model.get_Perm_raw_imp(0, 200, f.X, column.head(10), f.y, f.MSPE), ValueError);
    EXPECT_THROW(f.model.get_Perm_raw_imp(0, 200, f.X, column, f.y, 0.0), ValueError);
    KORVARegressor unfitted;
    EXPECT_THROW(unfitted.get_Perm_raw_imp(0, 200, f.X, column, f.y, f.MSPE), AttributeError);
}

}  // namespace
