/*
 * Checks the cross-validated ridge learner in two ways: against stored scikit-learn results and
 * against properties that can be derived by hand. The parameterised test loads a fixture, fits on
 * the fixture's own candidates and folds, and compares scores, chosen penalty and final
 * coefficients. The remaining tests use small random matrices to pin down how ties and undefined
 * scores are ranked. The single-penalty solver is tested through its optimality condition, so that
 * test needs no stored answer.
 */
#include "platform/learn/linear/ridge_cv.hpp"

#include <gtest/gtest.h>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/learn_fixtures.hpp"

namespace {

using namespace korva_free::learn;
using korva_free::ValueError;
using korva_test::Fixture;
using korva_test::learn::relative_to_largest;

// The parameter is the middle of a fixture file name: "tall" loads ridge_tall.txt.
class RidgeCVReference : public ::testing::TestWithParam<const char*> {};

TEST_P(RidgeCVReference, PicksThePenaltyScikitLearnPicks) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture(std::string("ridge_") + GetParam() + ".txt"));
    const auto data = korva_test::learn::data_of(fx);
    const Eigen::VectorXd candidates = fx.vector("candidates");
    RidgeCV model({.alphas = std::vector<double>(candidates.begin(), candidates.end()),
                   .fit_intercept = fx.boolean("fit_intercept")});
    // The folds come from the fixture as well, because another split of the rows would change
    // every mean score and possibly the chosen penalty.
    model.fit(data.X, data.y, korva_test::learn::folds_of(fx, data.X.rows()));
    EXPECT_LE((model.mean_scores_ - fx.vector("mean_scores")).cwiseAbs().maxCoeff(), 1e-10);
    // The penalty is picked from the candidate list, not computed, so it is compared exactly.
    EXPECT_EQ(model.alpha_, fx.number("alpha"));
    EXPECT_LE(relative_to_largest(model.coef_, fx.vector("coef")), 1e-10);
    // The tolerance is relative above 1 and absolute below it: an intercept of 50 may be off by
    // 5e-9, one of 0.2 by 1e-10.
    EXPECT_NEAR(model.intercept_, fx.number("intercept"), 1e-10 * std::max(1.0, std::abs(fx.number("intercept"))));
}

INSTANTIATE_TEST_SUITE_P(Cases, RidgeCVReference,
                         ::testing::Values("tall", "wide", "wide_series", "tall_no_intercept"));

TEST(RidgeCV, FirstCandidateWinsTies) {
    // A constant target is predicted exactly at every penalty: R^2 = 1 everywhere.
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(10, 3);
    const Eigen::VectorXd y = Eigen::VectorXd::Constant(10, 4.0);
    RidgeCV model({.alphas = {5.0, 0.1, 1.0}});
    model.fit(X, y, kfold_shuffled(10, 5, 123));
    // Keeping the last of the equal candidates would give 1.0 here, and preferring the smallest
    // penalty would give 0.1.
    EXPECT_EQ(model.alpha_, 5.0);
    EXPECT_EQ(model.best_score_, 1.0);
    EXPECT_EQ(model.intercept_, 4.0);
}

TEST(RidgeCV, UndefinedScoresRankLast) {
    // One-row test parts give an undefined R^2 for every candidate: the first candidate is kept.
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(4, 2);
    const Eigen::VectorXd y = Eigen::VectorXd::Random(4);
    RidgeCV model({.alphas = {2.0, 0.5}});
    korva_free::SilenceWarnings quiet;
    model.fit(X, y, kfold(4, 4));
    EXPECT_EQ(model.alpha_, 2.0);
    // NaN compares unequal even to itself, so an equality check could not confirm it.
    EXPECT_TRUE(std::isnan(model.best_score_));
}

TEST(RidgeFit, WideAndTallSolvesAgreeWithTheNormalEquations) {
    // One shape has more rows than columns and the other fewer. In the 5 by 20 case the centred
    // matrix has rank at most 4, and only the penalty makes the solution unique.
    for (const auto& [n, p] : {std::pair{20, 5}, std::pair{5, 20}}) {
        const Eigen::MatrixXd X = Eigen::MatrixXd::Random(n, p);
        const Eigen::VectorXd y = Eigen::VectorXd::Random(n);
        const RidgeFit fit = ridge_fit(X, y, 0.7, true);
        // The intercept carries no penalty, so it can be eliminated by centring X and y; the
        // slopes then solve a ridge problem without an intercept.
        const Eigen::MatrixXd Xc = X.rowwise() - X.colwise().mean();
        const Eigen::VectorXd yc = y.array() - y.mean();
        // Stationarity of the penalised least squares: Xc'(yc - Xc w) = alpha w.
        EXPECT_LE((Xc.transpose() * (yc - Xc * fit.coef) - 0.7 * fit.coef).cwiseAbs().maxCoeff(), 1e-12);
        EXPECT_NEAR(fit.intercept, y.mean() - X.colwise().mean().dot(fit.coef), 1e-14);
    }
    // Three rows against two targets must be refused.
    EXPECT_THROW(ridge_fit(Eigen::MatrixXd::Ones(3, 2), Eigen::VectorXd::Ones(2), 1.0, true), ValueError);
    // The whole expression is under test, so an empty candidate list may be rejected by the
    // constructor or by fit.
    EXPECT_THROW(RidgeCV({.alphas = {}}).fit(Eigen::MatrixXd::Ones(4, 1), Eigen::VectorXd::Ones(4), kfold(4, 2)),
                 ValueError);
}

}  // namespace
