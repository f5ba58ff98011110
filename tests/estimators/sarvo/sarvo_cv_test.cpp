// Sarvo's cross-validation internals: the selection rule on hand-made error grids and the per-fold
// error grid with its active-set cache.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <limits>

#include "estimators/sarvo/sarvo_cv.hpp"
#include "estimators/sarvo/sarvo_training.hpp"
#include "korva_free/sarvo.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/linear/centred_rows.hpp"
#include "support/lcg.hpp"

namespace {

using korva_free::estimators::CentredTraining;
using korva_free::estimators::PenaltyThetaChoice;
using korva_free::estimators::select_penalty_and_theta;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

Eigen::VectorXd grid3() { return (Eigen::VectorXd(3) << 1.0, 0.5, 1e-9).finished(); }

// Folds built from a mean grid plus a per-fold offset pattern (+d, -d, ...) at chosen cells.
std::vector<Eigen::MatrixXd> folds_from(const Eigen::MatrixXd& mean, const Eigen::MatrixXd& spread, int k = 4) {
    std::vector<Eigen::MatrixXd> folds;
    for (int f = 0; f < k; ++f) folds.push_back(mean + (f % 2 == 0 ? 1.0 : -1.0) * spread);
    return folds;
}

struct SelectionCase {
    const char* name;
    Eigen::MatrixXd mean;
    double spread_at_min;  // fold spread at the minimum cell (drives its standard error)
    double se_mult;
    Eigen::Index n, p;
    PenaltyThetaChoice expected;
};

TEST(SarvoSelection, StandardErrorRuleAndTieBreaks) {
    const Eigen::MatrixXd descending = (Eigen::MatrixXd(4, 3) << 9, 9, 9,  //
                                        5, 4.5, 4.6,                       //
                                        4, 3.92, 3.95,                     //
                                        4, 3.7, 3.75)
                                           .finished();
    const Eigen::MatrixXd tied_row = (Eigen::MatrixXd(3, 3) << 9, 9, 9,  //
                                      2, 2, 2,                           //
                                      3, 3, 3)
                                         .finished();
    const Eigen::MatrixXd equal_minima = (Eigen::MatrixXd(3, 3) << 5, 5, 5,  //
                                          5, 1, 1,                           //
                                          1, 4, 4)
                                             .finished();
    const SelectionCase cases[] = {
        // The minimum alone (se off): row 3, column 1.
        {"se_off_takes_minimum", descending, 0.0, 0.0, 50, 5, {3, 0.5}},
        // Spread 0.4 at the minimum over 4 folds: sample sd 0.462, standard error 0.231, threshold 3.931,
        // which reaches row 2 at column 1 only (a population sd would stop at 3.9).
        {"se_reaches_stronger_penalty", descending, 0.4, 1.0, 50, 5, {2, 0.5}},
        // A large allowance reaches row 1, column 1 (4.5) rather than the lower 4.6 limit.
        {"se_large_allowance", descending, 2.0, 1.0, 50, 5, {1, 0.5}},
        // A constant row: the first theta with fewer rows than columns, the last otherwise.
        {"tie_fewer_rows_than_columns", tied_row, 0.0, 0.0, 4, 5, {1, 1.0}},
        {"tie_rows_equal_columns", tied_row, 0.0, 0.0, 5, 5, {1, 1e-9}},
        // Equal minima in different rows with se off: the strongest penalty wins, then the tie-break.
        {"se_off_equal_minima_smallest_row", equal_minima, 0.0, 0.0, 50, 5, {1, 1e-9}},
        {"negative_se_mult_acts_as_zero", equal_minima, 1.0, -2.0, 3, 5, {1, 0.5}},
    };
    for (const auto& c : cases) {
        Eigen::Index r = 0, col = 0;
        c.mean.minCoeff(&r, &col);
        Eigen::MatrixXd spread = Eigen::MatrixXd::Zero(c.mean.rows(), c.mean.cols());
        spread(r, col) = c.spread_at_min;
        const auto got = select_penalty_and_theta(folds_from(c.mean, spread), grid3(), c.se_mult, c.n, c.p);
        EXPECT_EQ(got, c.expected) << c.name << ": got (" << got.lambda_idx << ", " << got.theta << ")";
    }
}

TEST(SarvoSelection, OnlyTheMinimumCellsStandardErrorCounts) {
    // A huge spread elsewhere must not widen the threshold.
    const Eigen::MatrixXd mean = (Eigen::MatrixXd(2, 3) << 3.05, 3.2, 3.3, 3.0, 3.1, 3.2).finished();
    Eigen::MatrixXd spread = Eigen::MatrixXd::Zero(2, 3);
    spread(0, 0) = 100.0;
    const auto got = select_penalty_and_theta(folds_from(mean, spread), grid3(), 1.0, 50, 5);
    EXPECT_EQ(got, (PenaltyThetaChoice{1, 1.0}));
}

TEST(SarvoSelection, NaNCellsNeverWin) {
    Eigen::MatrixXd mean = (Eigen::MatrixXd(3, 3) << 5, 5, 5, 4, 2, 3, 6, 6, 6).finished();
    mean(0, 1) = kNaN;
    const Eigen::MatrixXd zero = Eigen::MatrixXd::Zero(3, 3);
    EXPECT_EQ(select_penalty_and_theta(folds_from(mean, zero), grid3(), 1.0, 50, 5), (PenaltyThetaChoice{1, 0.5}));

    // A NaN in a single fold spoils only its cell.
    std::vector<Eigen::MatrixXd> folds = folds_from((Eigen::MatrixXd(2, 3) << 1, 5, 5, 4, 4, 4).finished(),
                                                    Eigen::MatrixXd::Zero(2, 3));
    folds[2](0, 0) = kNaN;
    EXPECT_EQ(select_penalty_and_theta(folds, grid3(), 0.0, 50, 5), (PenaltyThetaChoice{1, 1e-9}));

    // Every cell undefined: the first cell.
    const Eigen::MatrixXd all_nan = Eigen::MatrixXd::Constant(2, 3, kNaN);
    EXPECT_EQ(select_penalty_and_theta(folds_from(all_nan, zero.topRows(2)), grid3(), 1.0, 50, 5),
              (PenaltyThetaChoice{0, 1.0}));
}

// One fold with hand-made path columns: empty, two sharing an active set, and one with as many
// active columns as training rows.
TEST(SarvoPathMse, CacheEmptyAndNoRefitRows) {
    Eigen::MatrixXd X_train(3, 3);
    X_train << 1.0, 2.0, 0.5,  //
        2.0, 0.0, 1.5,         //
        4.0, 1.0, -1.0;
    const Eigen::VectorXd y_train = (Eigen::VectorXd(3) << 1.0, 2.5, 4.0).finished();
    Eigen::MatrixXd X_test(2, 3);
    X_test << 3.0, 1.0, 0.0,  //
        0.0, 2.0, 1.0;
    const Eigen::VectorXd y_test = (Eigen::VectorXd(2) << 3.0, 0.5).finished();
    const Eigen::RowVectorXd Xt_mean = X_train.colwise().mean();
    const double yt_mean = y_train.mean();
    const Eigen::MatrixXd X_train_c = X_train.rowwise() - Xt_mean;
    const Eigen::VectorXd y_train_c = y_train.array() - yt_mean;

    Eigen::MatrixXd coefs = Eigen::MatrixXd::Zero(3, 4);
    coefs(0, 1) = 0.2;                                 // active {0}
    coefs(0, 2) = 0.6;                                 // active {0} again, different value
    coefs.col(3) << 0.7, -0.1, 0.05;                   // all three active: as many as the training rows
    const Eigen::VectorXd alphas = (Eigen::VectorXd(4) << 1.0, 0.5, 0.25, 0.1).finished();

    korva_free::estimators::SarvoCVSettings settings;
    settings.n_alphas = 4;
    settings.theta_grid = grid3();
    const Eigen::MatrixXd mse =
        korva_free::estimators::compute_path_mse(korva_free::estimators::sarvo_solver_choice, settings,
                                                 CentredTraining::of_centred(X_train_c, y_train_c), X_test, y_test,
                                                 coefs, alphas, Xt_mean, yt_mean);
    ASSERT_EQ(mse.rows(), 4);
    ASSERT_EQ(mse.cols(), 3);
    const double mean_error = ((y_test.array() - yt_mean).square()).mean();
    for (Eigen::Index t = 0; t < 3; ++t) EXPECT_DOUBLE_EQ(mse(0, t), mean_error);
    // The second column shares the first active set: its row is copied, not recomputed.
    EXPECT_EQ(mse.row(2), mse.row(1));
    // The blend at theta = 1 is the penalised fit of column 1.
    const Eigen::VectorXd pred1 = (X_test * coefs.col(1)).array() + (yt_mean - Xt_mean.dot(coefs.col(1)));
    EXPECT_NEAR(mse(1, 0), (pred1 - y_test).squaredNorm() / 2.0, 1e-12);
    // theta near 0 is the one-column least-squares refit.
    const Eigen::VectorXd x0 = X_train_c.col(0);
    const double b_ols = x0.dot(y_train_c) / x0.squaredNorm();
    const Eigen::VectorXd pred_ols = (X_test.col(0) * b_ols).array() + (yt_mean - Xt_mean(0) * b_ols);
    EXPECT_NEAR(mse(1, 2), (pred_ols - y_test).squaredNorm() / 2.0, 1e-7);
    // No refit with three active columns on three rows: the penalised error for every theta.
    const Eigen::VectorXd pred3 = (X_test * coefs.col(3)).array() + (yt_mean - Xt_mean.dot(coefs.col(3)));
    for (Eigen::Index t = 0; t < 3; ++t) EXPECT_NEAR(mse(3, t), (pred3 - y_test).squaredNorm() / 2.0, 1e-12);
}

TEST(SarvoPathMse, SignDisagreementFollowsARelaxedPath) {
    // Two strongly correlated columns: a penalised solution with both positive, a refit with opposite signs.
    Eigen::MatrixXd X(6, 2);
    X << 1.0, 1.1, 2.0, 1.9, 3.0, 3.2, 4.0, 3.9, 5.0, 5.2, 6.0, 5.8;
    const Eigen::VectorXd y = (Eigen::VectorXd(6) << 1.0, 2.4, 2.6, 4.6, 4.4, 6.6).finished();
    const Eigen::RowVectorXd mean = X.colwise().mean();
    const Eigen::MatrixXd Xc = X.rowwise() - mean;
    const Eigen::VectorXd yc = y.array() - y.mean();
    const Eigen::VectorXd ols = (Xc.transpose() * Xc).ldlt().solve(Xc.transpose() * yc);
    ASSERT_LT(ols(0) * ols(1), 0.0) << "the problem should produce opposite refit signs";

    Eigen::MatrixXd coefs(2, 1);
    coefs << 0.4, 0.4;
    const Eigen::VectorXd alphas = Eigen::VectorXd::Constant(1, 0.05);
    korva_free::SilenceWarnings quiet({korva_free::WarningCategory::Convergence});
    korva_free::estimators::SarvoCVSettings settings;
    settings.l1_ratio = 0.95;
    settings.n_alphas = 1;
    settings.cv_tol = 1e-10;  // near-exact solutions; the solver may stop at its epoch limit
    settings.theta_grid = grid3();
    const Eigen::MatrixXd mse =
        korva_free::estimators::compute_path_mse(korva_free::estimators::sarvo_solver_choice, settings,
                                                 CentredTraining::of_centred(Xc, yc), X, y, coefs, alphas, mean,
                                                 y.mean());
    // theta near 0 solves the nearly unpenalised problem: the training error of the refit.
    const double refit_error = (Xc * ols - yc).squaredNorm() / 6.0;
    EXPECT_NEAR(mse(0, 2), refit_error, 1e-5);
    // Less penalty, less training error along the relaxed path.
    EXPECT_GE(mse(0, 0), mse(0, 1));
    EXPECT_GE(mse(0, 1), mse(0, 2) - 1e-12);
}

// A tall fold kept as its Gram system and the same fold kept as centred rows: the same path, refits,
// relaxed paths and error grid, up to the rounding of the products.
TEST(SarvoTrainingForms, GramSystemAndCentredRowsAgree) {
    namespace est = korva_free::estimators;
    namespace learn = korva_free::learn;
    const Eigen::Index n = 90, p = 7;
    korva_test::Lcg rng(3);
    Eigen::MatrixXd X(n, p);
    Eigen::VectorXd y(n);
    for (Eigen::Index i = 0; i < n; ++i) {
        const double shared = rng.uniform();
        for (Eigen::Index j = 0; j < p; ++j) X(i, j) = 5.0 * j + rng.uniform() + (j < 2 ? 3.0 * shared : 0.0);
        y(i) = X(i, 0) + 0.8 * X(i, 1) - X(i, 4) + 0.5 * rng.uniform();
    }
    learn::IndexList train, test;
    for (Eigen::Index i = 0; i < n; ++i) (i % 4 == 1 ? test : train).push_back(i);
    const learn::RowSelection rows(train);
    const Eigen::RowVectorXd mean = learn::column_means(X, rows);
    const Eigen::VectorXd y_train = y(train);
    const double y_mean = est::mean_of(y_train);
    const Eigen::VectorXd y_c = y_train.array() - y_mean;

    const auto choice = est::sarvo_solver_choice(rows.size(), p, 0.95);
    learn::CentredGramBuilder builder;
    const CentredTraining gram = CentredTraining::of_rows(X, rows, mean, y_c, choice, builder);
    const CentredTraining centred = CentredTraining::of_centred(learn::centred_rows(X, rows, mean), y_c);
    ASSERT_TRUE(gram.has_gram());
    ASSERT_FALSE(centred.has_gram());

    const auto close = [](const auto& a, const auto& b, double tol) {
        return (a - b).cwiseAbs().maxCoeff() <= tol * std::max(1.0, b.cwiseAbs().maxCoeff());
    };
    const learn::PathResult path = centred.generated_path(choice, 0.95, 30, 1e-8);
    EXPECT_TRUE(close(gram.generated_path(choice, 0.95, 30, 1e-8).coefs, path.coefs, 1e-9));

    for (const std::vector<Eigen::Index>& active : {std::vector<Eigen::Index>{0, 1, 4}, {0, 1, 2, 3, 4, 5, 6}, {3}}) {
        EXPECT_TRUE(close(gram.refit(active, 1), centred.refit(active, 1), 1e-10));
        const Eigen::VectorXd start = Eigen::VectorXd::Constant(static_cast<Eigen::Index>(active.size()), 0.2);
        const Eigen::VectorXd alphas = Eigen::VectorXd::LinSpaced(5, 0.5, 0.01);
        const auto sub_choice = est::sarvo_solver_choice(rows.size(), static_cast<Eigen::Index>(active.size()), 0.95);
        EXPECT_TRUE(close(gram.relaxed_path(sub_choice, active, 0.95, start, alphas, 1e-8).coefs,
                          centred.relaxed_path(sub_choice, active, 0.95, start, alphas, 1e-8).coefs, 1e-8));
    }

    est::SarvoCVSettings settings;
    settings.n_alphas = 30;
    settings.cv_tol = 1e-8;
    settings.theta_grid = korva_free::estimators::relaxation_settings(n, p, std::nullopt).theta_grid;
    const Eigen::MatrixXd X_test = X(test, Eigen::all);
    const Eigen::VectorXd y_test = y(test);
    const Eigen::MatrixXd from_gram = est::compute_path_mse(est::sarvo_solver_choice, settings, gram, X_test, y_test,
                                                            path.coefs, path.alphas, mean, y_mean);
    const Eigen::MatrixXd from_rows = est::compute_path_mse(est::sarvo_solver_choice, settings, centred, X_test,
                                                            y_test, path.coefs, path.alphas, mean, y_mean);
    EXPECT_TRUE(close(from_gram, from_rows, 1e-9));
}

}  // namespace
