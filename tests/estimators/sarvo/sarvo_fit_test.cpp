// Sarvo.fit and predict: the situations the fit handles itself, state kept across fits, and input errors.
#include <gtest/gtest.h>

#include "estimators/sarvo/sarvo_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/sarvo.hpp"
#include "korva_free/warnings.hpp"
#include "support/lcg.hpp"

namespace {

using korva_free::Sarvo;

// Deterministic pseudo-random data with a sparse linear signal.
void make_problem(Eigen::Index n, Eigen::Index p, Eigen::MatrixXd& X, Eigen::VectorXd& y, unsigned seed = 11) {
    X.resize(n, p);
    y.resize(n);
    korva_test::Lcg rng(seed);
    // Draws run row by row, p features and then the noise of y, so another p gives different data
    // even with the same seed. The 0.5 * j shift gives the columns different means, so centring
    // and the intercept matter. With p = 1 both signal terms would fall on the same column,
    // leaving a slope of 1.0.
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) X(i, j) = rng.uniform() + 0.5 * static_cast<double>(j);
        y(i) = 1.0 + 2.0 * X(i, 0) - 1.0 * X(i, p - 1) + 0.2 * rng.uniform();
    }
}

// With a constant y the slopes are zero at every penalty, so all cells of the validation grid tie
// and only the tie rules decide: the strongest penalty, index 0, then a theta that depends on n
// against p.
TEST(SarvoFit, ConstantTargetGivesZeroSlopesAndTheMean) {
    struct Case {
        Eigen::Index n, p;
        double expected_theta;  // ties over theta: the last with n >= p, the first with n < p
    };
    // A zero target leaves coordinate descent no duality gap below its zero tolerance: it reports non-convergence.
    korva_free::SilenceWarnings quiet({korva_free::WarningCategory::Convergence});
    for (const Case c : {Case{30, 4, 1e-9}, Case{6, 10, 1.0}}) {
        Eigen::MatrixXd X;
        Eigen::VectorXd y;
        make_problem(c.n, c.p, X, y);
        y.setConstant(4.25);
        Sarvo model;
        model.fit(X, y);
        EXPECT_TRUE(model.coef_->isZero(0.0));
        // Exact comparison works because 4.25 and its sums over 30 or 6 rows have exact binary
        // forms, and zero slopes take nothing off the mean.
        EXPECT_EQ(*model.intercept_, 4.25);
        EXPECT_EQ(*model.lambda_star_idx_, 0);
        EXPECT_EQ(*model.theta_star_, c.expected_theta);
    }
}

TEST(SarvoFit, NonRelaxedFitKeepsEarlierRelaxedChoice) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(40, 5, X, y);
    // This model has only ever been fitted without relaxation, so it serves as the control for the
    // reused model below.
    Sarvo fresh({.relax = false});
    fresh.fit(X, y);
    EXPECT_FALSE(fresh.lambda_star_idx_.has_value());
    EXPECT_FALSE(fresh.theta_star_.has_value());
    EXPECT_TRUE(fresh.coef_.has_value());

    Sarvo model;
    model.fit(X, y);
    const int lambda = *model.lambda_star_idx_;
    const double theta = *model.theta_star_;
    const Eigen::VectorXd relaxed_coef = *model.coef_;
    model.relax = false;
    model.fit(X, y);
    // After this refit the kept index and theta describe the earlier relaxed fit, not the
    // coefficients now in coef_. Code that reads them must not assume that they belong together.
    EXPECT_EQ(*model.lambda_star_idx_, lambda);
    EXPECT_EQ(*model.theta_star_, theta);
    // Bitwise equality with the control shows that nothing from the relaxed fit leaks into the new
    // solution. The next check makes sure the two modes differ on this data, as the test would
    // otherwise prove little.
    EXPECT_EQ(*model.coef_, *fresh.coef_);
    EXPECT_NE(*model.coef_, relaxed_coef);
}

TEST(SarvoFit, NonRelaxedModeAlwaysAsksForFiftyPenalties) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(40, 5, X, y);
    Sarvo twenty({.relax = false, .n_alphas = 20});
    Sarvo fifty({.relax = false, .n_alphas = 50});
    // The two results could not be expected to match exactly if the requested 20 reached the
    // penalty grid of the non-relaxed mode.
    EXPECT_EQ(*twenty.fit(X, y).coef_, *fifty.fit(X, y).coef_);
    Sarvo relaxed_twenty({.n_alphas = 20});
    relaxed_twenty.fit(X, y);
    // Indices start at 0, so 20 penalties allow 19 at most. This is only an upper bound: a small
    // index would also pass with a longer path.
    EXPECT_LT(*relaxed_twenty.lambda_star_idx_, 20);
}

TEST(SarvoFit, ThetaOneKeepsThePenalisedSolution) {
    // Four rows, a hundred columns: the short grid is clipped to all ones, so theta* = 1.
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(4, 100, X, y);
    Sarvo model;
    korva_free::SilenceWarnings quiet({korva_free::WarningCategory::Convergence});
    model.fit(X, y);
    // 100 columns on 4 rows is a ratio of 25, above the limit of 15, which selects the six-value
    // grid.
    ASSERT_EQ(*model.n_thetas, 6);
    EXPECT_EQ(*model.theta_star_, 1.0);
    const Eigen::RowVectorXd mean = X.colwise().mean();
    const Eigen::MatrixXd Xc = X.rowwise() - mean;
    const Eigen::VectorXd yc = y.array() - y.mean();
    // The path is rebuilt from hand-centred data with the model's own solver choice, the default
    // 50 penalties and the tolerance the fit stored, so that its columns line up with
    // lambda_star_idx_.
    const auto path = korva_free::estimators::generated_path(model.get_solver(4, 100), Xc, yc, model.l1_ratio, 50,
                                                             *model.main_tol_);
    const Eigen::VectorXd penalised = path.coefs.col(*model.lambda_star_idx_);
    EXPECT_LT((*model.coef_ - penalised).cwiseAbs().maxCoeff(), 1e-6 * (1.0 + penalised.cwiseAbs().maxCoeff()));
    EXPECT_NEAR(*model.intercept_, y.mean() - mean.dot(*model.coef_), 1e-12);
}

TEST(SarvoPredict, MatrixAndSingleRowAgree) {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(50, 3, X, y);
    Sarvo model;
    const Eigen::VectorXd pred = model.fit(X, y).predict(X);
    ASSERT_EQ(pred.size(), 50);
    for (Eigen::Index i : {0, 17, 49}) {
        // The copy into a column vector selects the single-row overload, which returns one number
        // instead of a vector.
        const Eigen::VectorXd row = X.row(i).transpose();
        EXPECT_DOUBLE_EQ(model.predict(row), pred(i));
        EXPECT_DOUBLE_EQ(pred(i), X.row(i).dot(*model.coef_) + *model.intercept_);
    }
    // The signal is recovered: predictions close to the target.
    EXPECT_LT((pred - y).norm() / (y.array() - y.mean()).matrix().norm(), 0.2);
}

TEST(SarvoErrors, PredictBeforeFitAndShapeMismatches) {
    Sarvo model;
    EXPECT_THROW(model.predict(Eigen::MatrixXd::Zero(2, 3)), korva_free::AttributeError);
    EXPECT_THROW(model.predict(Eigen::VectorXd::Zero(3)), korva_free::AttributeError);

    Eigen::MatrixXd X;
    Eigen::VectorXd y;
    make_problem(20, 3, X, y);
    EXPECT_THROW(model.fit(X, y.head(19)), korva_free::ValueError);
    // Here X and y agree on zero rows, so a length comparison alone would let the call through;
    // emptiness needs its own check.
    EXPECT_THROW(model.fit(Eigen::MatrixXd(0, 3), Eigen::VectorXd(0)), korva_free::ValueError);
    EXPECT_THROW(model.fit(Eigen::MatrixXd(20, 0), y), korva_free::ValueError);
    // The refused fits must leave the model unfitted, without half-written results.
    EXPECT_FALSE(model.coef_.has_value());

    // A successful fit has to come first: before it, predict throws AttributeError and the column
    // count would not be what is tested.
    model.fit(X, y);
    EXPECT_THROW(model.predict(Eigen::MatrixXd::Zero(2, 4)), korva_free::ValueError);
    EXPECT_THROW(model.predict(Eigen::VectorXd::Zero(2)), korva_free::ValueError);
}

}  // namespace
