/*
 * Fits the cross-validated elastic net on fixed folds and compares the grid, the fold errors, the
 * chosen penalty and the refit with stored scikit-learn results. A fixture names its data set and
 * folds and holds the solver settings, which options_of turns into options; fit then leaves its
 * results in the model's members. The same cases run again at a tight tolerance to compare the two
 * path solvers with each other. Small hand-made problems cover ties between penalties, rejected
 * input and a grid supplied by the caller.
 */
#include "platform/learn/linear/enet_cv.hpp"

#include <gtest/gtest.h>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/learn/learn_fixtures.hpp"

namespace {

using namespace korva_free::learn;
using korva_free::ValueError;
using korva_test::Fixture;
using korva_test::learn::relative_to_largest;

// The solver is an argument because the fixture does not record one, and its settings apply to
// either.
ElasticNetCVOptions options_of(const Fixture& fx, PathSolver solver) {
    ElasticNetCVOptions options{.l1_ratio = fx.number("l1_ratio"),
                                .n_alphas = static_cast<int>(fx.integer("n_alphas")),
                                .fit_intercept = fx.boolean("fit_intercept"),
                                .max_iter = static_cast<int>(fx.integer("max_iter")),
                                .tol = fx.number("tol"),
                                .solver = solver};
    const std::string precompute = fx.text("precompute");
    // For "auto" the option is left untouched, so the default applies; any other text means true
    // or false.
    if (precompute != "auto") options.precompute = precompute == "true";
    return options;
}

class EnetCVReference : public ::testing::TestWithParam<const char*> {};

// Same grid, same fold errors, the same chosen penalty and the same refit as ElasticNetCV given
// the same folds.
TEST_P(EnetCVReference, ChoosesThePenaltyScikitLearnChooses) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture(std::string("cv_") + GetParam() + ".txt"));
    const auto data = korva_test::learn::data_of(fx);
    const Folds folds = korva_test::learn::folds_of(fx, data.X.rows());
    // Only convergence warnings are silenced, as this test compares the numbers and not the
    // warnings.
    korva_free::SilenceWarnings quiet({korva_free::WarningCategory::Convergence});
    ElasticNetCV model(options_of(fx, PathSolver::coordinate_descent));
    model.fit(data.X, data.y, folds);

    const Eigen::VectorXd alphas = fx.vector("alphas");
    // Sizes are asserted before the arithmetic, because Eigen requires operands of equal size in
    // an entrywise difference.
    ASSERT_EQ(model.alphas_.size(), alphas.size());
    EXPECT_LE(((model.alphas_ - alphas).array().abs() / alphas.array()).maxCoeff(), 1e-13);
    const Eigen::MatrixXd mse = fx.matrix("mse_path");
    ASSERT_EQ(model.mse_path_.rows(), mse.rows());
    ASSERT_EQ(model.mse_path_.cols(), mse.cols());
    // The error is relative for every single entry, so a small fold error is held to the same
    // precision as a large one.
    EXPECT_LE(((model.mse_path_ - mse).array().abs() / mse.array()).maxCoeff(), 1e-8);
    // Exact equality is possible because the model's choice is compared with its own grid, and
    // only the index comes from the fixture.
    EXPECT_EQ(model.alpha_, model.alphas_[fx.integer("best")]);
    EXPECT_LE(relative_to_largest(model.coef_, fx.vector("coef")), 1e-8);
    // The bound is absolute up to an intercept of size 1 and relative beyond: an intercept of 250
    // may be off by 2.5e-6.
    EXPECT_NEAR(model.intercept_, fx.number("intercept"), 1e-8 * std::max(1.0, std::abs(fx.number("intercept"))));

    const Eigen::VectorXd prediction = model.predict(data.X);
    // Prediction must be X times the coefficients plus the intercept, whatever centring the fit
    // used.
    EXPECT_LE((prediction - (data.X * model.coef_).array().matrix() -
               Eigen::VectorXd::Constant(data.X.rows(), model.intercept_)).cwiseAbs().maxCoeff(),
              1e-12);
}

// The working-set estimator, run to a tight tolerance, lands on the penalty and refit of the
// coordinate-descent estimator run equally tight.
TEST_P(EnetCVReference, WorkingSetEstimatorAgreesAtConvergence) {
    const Fixture fx = Fixture::load(korva_test::learn::learn_fixture(std::string("cv_") + GetParam() + ".txt"));
    const auto data = korva_test::learn::data_of(fx);
    const Folds folds = korva_test::learn::folds_of(fx, data.X.rows());
    ElasticNetCVOptions options = options_of(fx, PathSolver::coordinate_descent);
    // Two solvers that stop at a loose tolerance stop at different points, so agreement can be
    // expected only near the optimum. The higher iteration cap gives them room to get there.
    options.tol = 1e-12;
    options.max_iter = 100000;
    ElasticNetCV cd(options);
    cd.fit(data.X, data.y, folds);
    // Nothing but the solver changes, and the first model has already been fitted by now.
    options.solver = PathSolver::working_set;
    ElasticNetCV ws(options);
    ws.fit(data.X, data.y, folds);
    // Both models must pick the same grid entry, so the penalties are equal to the last bit, while
    // fold errors and coefficients agree only within a tolerance.
    EXPECT_EQ(ws.alpha_, cd.alpha_);
    EXPECT_LE(((ws.mse_path_ - cd.mse_path_).array().abs() / cd.mse_path_.array()).maxCoeff(), 1e-6);
    EXPECT_LE(relative_to_largest(ws.coef_, cd.coef_), 1e-6);
}

// Each name selects the fixture cv_<name>.txt.
INSTANTIATE_TEST_SUITE_P(Cases, EnetCVReference,
                         ::testing::Values("tall_05", "tall_095_centred", "tall_lasso_nogram", "wide_095",
                                           "tall_series", "wide_gram"));

TEST(ElasticNetCV, FirstOfEqualFoldErrorsWins) {
    // A target the columns cannot explain at any penalty: every path column is zero, every fold
    // error is the same, and the largest penalty is chosen. As in scikit-learn, a centred target of
    // zeros makes the tolerance zero, which a gap of zero does not beat: the solver runs to its cap.
    Eigen::MatrixXd X(6, 1);
    // The column sums to zero and the target is constant, so centring leaves a target of zeros and
    // nothing for the column to explain.
    X << 1, -1, 1, -1, 1, -1;
    const Eigen::VectorXd y = Eigen::VectorXd::Constant(6, 2.0);
    ElasticNetCV model({.l1_ratio = 1.0, .n_alphas = 5, .max_iter = 20});
    korva_free::CaptureWarnings warnings;
    model.fit(X, y, kfold(6, 3));
    ASSERT_FALSE(warnings.caught().empty());
    EXPECT_EQ(warnings.caught().front().category, korva_free::WarningCategory::Convergence);
    // The iteration count equal to the cap of 20 confirms that the solver did not stop early.
    EXPECT_EQ(model.n_iter_, 20);
    // Entry 0 is the largest penalty, so a tie has to keep the first minimum found and not the
    // last.
    EXPECT_EQ(model.alpha_, model.alphas_[0]);
    EXPECT_EQ(model.coef_[0], 0.0);
    // With a zero coefficient the intercept is just the mean of the target, 2.
    EXPECT_EQ(model.intercept_, 2.0);
}

TEST(ElasticNetCV, RejectsWhatItCannotFit) {
    // Random values do no harm here, because the messages depend on sizes, row numbers and the
    // mixing ratio alone.
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(8, 2);
    const Eigen::VectorXd y = Eigen::VectorXd::Random(8);
    struct Case {
        const char* what;
        double l1_ratio;
        Eigen::MatrixXd X;
        Eigen::VectorXd y;
        Folds folds;
        const char* message;
    };
    // The last two cases build one fold by hand: the first has test row 9 although rows end at 7,
    // the second has training rows but no test rows.
    const Case cases[] = {
        {"generated grid for l1_ratio 0", 0.0, X, y, kfold(8, 2),
         "Automatic alpha grid generation is not supported for l1_ratio=0. Please supply a grid by providing "
         "your estimator with the appropriate `alphas=` argument."},
        {"rows and targets differ", 0.5, X, Eigen::VectorXd::Random(7), kfold(8, 2),
         "Found input variables with inconsistent numbers of samples: [8, 7]"},
        {"no rows", 0.5, Eigen::MatrixXd(0, 2), Eigen::VectorXd(0), {},
         "Found array with shape (0, 2) while at least one sample and one feature are required."},
        {"fold outside the rows", 0.5, X, y, Folds{{{0, 1, 2}, {9}}},
         "Fold 0 refers to row 9 of a matrix with 8 rows."},
        {"empty test part", 0.5, X, y, Folds{{{0, 1, 2}, {}}}, "Fold 0 has an empty training or test part."},
    };
    for (const auto& c : cases) {
        try {
            ElasticNetCV({.l1_ratio = c.l1_ratio}).fit(c.X, c.y, c.folds);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    // A model that has not been fitted must refuse to predict.
    EXPECT_THROW(ElasticNetCV().predict(X), ValueError);
}

TEST(ElasticNetCV, RidgeMixWithAnExplicitGridIsAllowed) {
    const Eigen::MatrixXd X = Eigen::MatrixXd::Random(12, 3);
    const Eigen::VectorXd y = X.col(0) + 0.1 * Eigen::VectorXd::Random(12);
    ElasticNetCVOptions options{.l1_ratio = 0.0, .max_iter = 50};
    // The grid is given out of order on purpose; the model must expose it sorted from largest to
    // smallest, as checked below. A ratio of 0 is refused only when the grid has to be generated.
    options.alphas = (Eigen::VectorXd(3) << 0.01, 1.0, 0.1).finished();
    korva_free::SilenceWarnings quiet;
    ElasticNetCV model(options);
    model.fit(X, y, kfold(12, 3));
    EXPECT_EQ(model.alphas_, (Eigen::VectorXd(3) << 1.0, 0.1, 0.01).finished());
    // There is no reference solution here, so the refit is only required to be finite.
    EXPECT_TRUE(model.coef_.allFinite());
}

}  // namespace
