// The categorical ghost against scikit-learn's balanced logistic regression, its class labels as
// texts, and the raw permutation importance of one column with its restoring guard.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "importance/categorical_ghost.hpp"
#include "importance/importance_test_support.hpp"
#include "importance/permutation_importance.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"

namespace {

using korva_free::importance::get_categ_predic;
using korva_free::importance::get_Perm_raw_imp;

TEST(CategoricalGhost, LabelsEqualBalancedLogisticRegression) {
    const auto fx = korva_test::importance_fixture("ghost.txt");
    const Eigen::MatrixXd X = fx.matrix("X");
    const Eigen::VectorXd y = fx.vector("y");
    EXPECT_EQ(fx.tokens("classes"), (std::vector<std::string>{"1.0", "10.0", "2.0"}));  // text order
    const Eigen::VectorXd labels = get_categ_predic(X, y);
    EXPECT_EQ(labels, fx.vector("labels"));
    EXPECT_EQ(X, fx.matrix("X"));  // inputs unchanged
    EXPECT_EQ(y, fx.vector("y"));
}

TEST(CategoricalGhost, TiesGoToTheFirstClassInTextOrder) {
    // The features carry no information: every row gets equal probabilities, hence the first class
    // of the text order, 10.0 before 2.0.
    const Eigen::MatrixXd X = Eigen::MatrixXd::Zero(4, 1);
    const Eigen::VectorXd y = (Eigen::VectorXd(4) << 2.0, 10.0, 2.0, 10.0).finished();
    EXPECT_EQ(get_categ_predic(X, y), Eigen::VectorXd::Constant(4, 10.0));
    // A missing code is a class of its own ("nan" sorts after the digits) and comes back missing.
    Eigen::MatrixXd X2(4, 1);
    X2 << -3, -2, 2, 3;
    const Eigen::VectorXd y2 = (Eigen::VectorXd(4) << 1.0, 1.0, std::nan(""), std::nan("")).finished();
    const Eigen::VectorXd got = get_categ_predic(X2, y2);
    EXPECT_EQ(got(0), 1.0);
    EXPECT_TRUE(std::isnan(got(3)));
}

TEST(CategoricalGhost, Refusals) {
    Eigen::MatrixXd X = Eigen::MatrixXd::Random(6, 2);
    const Eigen::VectorXd two = (Eigen::VectorXd(6) << 1, 2, 1, 2, 1, 2).finished();
    EXPECT_THROW(get_categ_predic(X, Eigen::VectorXd::Ones(6)), korva_free::ValueError);  // one category
    EXPECT_THROW(get_categ_predic(X, Eigen::VectorXd::Ones(5)), korva_free::ValueError);
    X(2, 1) = std::nan("");
    EXPECT_THROW(get_categ_predic(X, two), korva_free::ValueError);
}

Eigen::VectorXd additive(const Eigen::MatrixXd& X) { return X.col(0) + 0.1 * X.col(1); }

TEST(RawPermutationImportance, RisesWithTheShuffledColumnAndRestoresIt) {
    const Eigen::Index n = 200;
    Eigen::MatrixXd X(n, 3);
    for (Eigen::Index i = 0; i < n; ++i) X.row(i) << static_cast<double>(i % 17), std::sin(i), 4.0;
    const Eigen::VectorXd y = additive(X) + 0.5 * Eigen::VectorXd::Ones(n);
    const double MSPE = (y - additive(X)).squaredNorm() / static_cast<double>(n);  // 0.25
    const Eigen::MatrixXd original = X;

    const double strong = get_Perm_raw_imp(additive, 0, n, X, original.col(0), y, MSPE);
    EXPECT_GT(strong, 10.0);
    EXPECT_EQ(X, original);
    // A constant column shuffles into itself: exactly 0.
    EXPECT_EQ(get_Perm_raw_imp(additive, 2, n, X, original.col(2), y, MSPE), 0.0);
    // Fresh draws on every call.
    EXPECT_NE(get_Perm_raw_imp(additive, 0, n, X, original.col(0), y, MSPE), strong);
    // A shuffle that lowers the error gives 0, never less.
    const Eigen::VectorXd far = y + Eigen::VectorXd::Constant(n, 100.0);
    EXPECT_EQ(get_Perm_raw_imp(additive, 1, n, X, original.col(1), y, (far - additive(X)).squaredNorm() / n), 0.0);
}

TEST(RawPermutationImportance, GuardAndRefusals) {
    Eigen::MatrixXd X = Eigen::MatrixXd::Random(10, 2);
    const Eigen::MatrixXd original = X;
    const Eigen::VectorXd y = Eigen::VectorXd::Zero(10);
    const korva_free::PredictFunction failing = [](const Eigen::MatrixXd&) -> Eigen::VectorXd {
        throw korva_free::RuntimeError("prediction failed");
    };
    EXPECT_THROW(get_Perm_raw_imp(failing, 0, 10, X, original.col(0), y, 1.0), korva_free::RuntimeError);
    EXPECT_EQ(X, original);  // the shuffled column was put back
    for (const double bad : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_THROW(get_Perm_raw_imp(additive, 0, 10, X, original.col(0), y, bad), korva_free::ValueError) << bad;
    EXPECT_THROW(get_Perm_raw_imp(additive, 2, 10, X, original.col(0), y, 1.0), korva_free::ValueError);
    EXPECT_THROW(get_Perm_raw_imp(additive, 0, 10, X, original.col(0).head(5), y, 1.0), korva_free::ValueError);
}

}  // namespace
