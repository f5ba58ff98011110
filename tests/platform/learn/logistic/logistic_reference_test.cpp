// The logistic learners against scikit-learn 1.2 fits driven to their optimum.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/learn/logistic/logistic.hpp"
#include "platform/learn/logistic/logistic_cv.hpp"
#include "platform/learn/logistic/logistic_fixture.hpp"
#include "platform/learn/logistic/logistic_solver.hpp"

using namespace korva_free::learn;
using korva_test::Fixture;
using korva_test::fixture_files;

namespace {

// GoogleTest requires parameter names to be unique and made of letters, digits or underscores, so
// the fixture file names must satisfy this as well.
std::string param_name(const ::testing::TestParamInfo<std::filesystem::path>& info) {
    return logistic_test::case_name(info.param);
}

void expect_matrix_near(const Eigen::MatrixXd& actual, const Eigen::MatrixXd& expected, double tol,
                        const std::string& what) {
    // A shape mismatch leaves this helper before the loop can read out of range, but the calling
    // test carries on. Vectors are accepted as one-column matrices.
    ASSERT_EQ(actual.rows(), expected.rows()) << what;
    ASSERT_EQ(actual.cols(), expected.cols()) << what;
    // The single index follows Eigen's column-major storage: in a matrix with three rows, entry 4
    // is row 1, column 1.
    for (Eigen::Index i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual(i), expected(i), tol) << what << " entry " << i;
}

// The objective of the fixture's problem at the given coefficients, computed here.
double objective_at(const Fixture& fx, const Eigen::MatrixXd& coef, const Eigen::VectorXd& intercept) {
    const Eigen::MatrixXd X = fx.matrix("X");
    // The objective works on class codes, so the raw labels are encoded first; the class weights
    // are then expanded to one weight per row.
    const EncodedLabels labels = encode_labels(fx.vector("y"));
    const Eigen::VectorXd weights =
        row_weights(class_weights(logistic_test::class_weight_of(fx), labels, "test"), labels.codes);
    const LogisticData data{X, labels.codes, labels.n_classes(), weights};
    return logistic_objective(data, {fx.number("C"), fx.number("l1_ratio")}, {coef, intercept});
}

}  // namespace

// Each fixture file whose name starts with fit_ becomes one test.
class LogisticFitReference : public ::testing::TestWithParam<std::filesystem::path> {};

// saga (elastic net) and lbfgs (ridge, balanced weights) at tol 1e-10 reach the same optimum as the
// Newton solver: objective to 1e-8 relative, coefficients to 1e-4.
TEST_P(LogisticFitReference, ReachesTheReferenceOptimum) {
    const Fixture fx = Fixture::load(GetParam());
    LogisticRegression model({.C = fx.number("C"),
                              .l1_ratio = fx.number("l1_ratio"),
                              .fit_intercept = fx.boolean("fit_intercept"),
                              .solver = fx.text("solver"),
                              .max_iter = 1000,
                              .class_weight = logistic_test::class_weight_of(fx),
                              .tol = 1e-10});
    model.fit(fx.matrix("X"), fx.vector("y"));

    const Eigen::MatrixXd ref_coef = fx.matrix("coef");
    const Eigen::VectorXd ref_intercept = fx.vector("intercept");
    const double reference = objective_at(fx, ref_coef, ref_intercept);
    // The formula is checked against the stored objective before it judges the model. Otherwise an
    // error in it would affect both sides of the next comparison and could go unnoticed.
    EXPECT_NEAR(reference, fx.number("objective"), 1e-12 * std::abs(reference)) << "objective formula";
    const double ours = objective_at(fx, model.coef_, model.intercept_);
    // The objective is flat near its optimum, so a coefficient error around 1e-4 changes it only
    // by an amount of the order of 1e-8. This is why the coefficients get the looser bound.
    EXPECT_NEAR(ours, reference, 1e-8 * std::abs(reference));

    expect_matrix_near(model.coef_, ref_coef, 1e-4, "coef");
    expect_matrix_near(model.intercept_, ref_intercept, 1e-4, "intercept");
    // The classes must come back in the order the encoder gives, since the rows of coef_ are
    // compared by position.
    EXPECT_EQ(model.classes_, Eigen::VectorXd(encode_labels(fx.vector("y")).classes));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LogisticFitReference, ::testing::ValuesIn(fixture_files("logistic", "fit_")),
                         param_name);

class LogisticCVReference : public ::testing::TestWithParam<std::filesystem::path> {};

// Fold scores, the chosen cell and the refit agree with LogisticRegressionCV.
TEST_P(LogisticCVReference, MatchesScoresChoiceAndRefit) {
    const Fixture fx = Fixture::load(GetParam());
    // Accuracies are exact fractions, so ties are reproduced and the first-best rule is tested;
    // log-loss fixtures must have a clear best cell.
    const bool accuracy = fx.text("scoring") == "accuracy";
    // Log-loss scores are only matched to 1e-7. If two cells were nearly equal, such differences
    // could change the winner and with it the refit, so the gap must exceed 1e-3.
    if (!accuracy) {
        ASSERT_GT(fx.number("best_gap"), 1e-3) << "fixture without a clear best cell";
    }
    LogisticRegressionCVOptions options;
    // A fixture gives either a number of grid points or the list of C values, and both forms of
    // the option are exercised.
    if (fx.has("Cs_count"))
        options.Cs = static_cast<int>(fx.integer("Cs_count"));
    else {
        const Eigen::VectorXd Cs = fx.vector("Cs");
        options.Cs = std::vector<double>(Cs.data(), Cs.data() + Cs.size());
    }
    const Eigen::VectorXd ratios = fx.vector("l1_ratios");
    options.l1_ratios.assign(ratios.data(), ratios.data() + ratios.size());
    options.cv = static_cast<int>(fx.integer("cv"));
    options.scoring = fx.text("scoring");
    options.fit_intercept = fx.boolean("fit_intercept");
    options.class_weight = logistic_test::class_weight_of(fx);
    options.solver = "saga";
    // The tight tolerance keeps solver error out of the score comparison, which allows only 1e-7
    // for log loss.
    options.tol = 1e-10;
    options.max_iter = 1000;
    LogisticRegressionCV model(options);
    model.fit(fx.matrix("X"), fx.vector("y"));

    const Eigen::VectorXd Cs_used = fx.vector("Cs_used");
    // The sizes must agree before the loop indexes both grids with one counter.
    ASSERT_EQ(model.Cs_.size(), static_cast<std::size_t>(Cs_used.size()));
    for (std::size_t c = 0; c < model.Cs_.size(); ++c)
        EXPECT_NEAR(model.Cs_[c], Cs_used(static_cast<Eigen::Index>(c)), 1e-15 * Cs_used(static_cast<Eigen::Index>(c)));
    ASSERT_EQ(model.scores_.size(), static_cast<std::size_t>(fx.integer("n_folds")));
    // Accuracy is a count divided by the number of rows, so its tolerance is zero.
    for (std::size_t f = 0; f < model.scores_.size(); ++f)
        expect_matrix_near(model.scores_[f], fx.matrix("scores_" + std::to_string(f)), accuracy ? 0.0 : 1e-7,
                           "scores of fold " + std::to_string(f));
    // C may come from a computed logarithmic grid and is allowed a relative rounding error,
    // whereas the L1 ratio is taken from the supplied list and must match exactly.
    EXPECT_NEAR(model.C_, fx.number("C_"), 1e-15 * fx.number("C_"));
    EXPECT_EQ(model.l1_ratio_, fx.number("l1_ratio_"));
    // These coefficients depend on the choice above: a different cell would refit with another
    // penalty.
    expect_matrix_near(model.coef_, fx.matrix("coef"), 1e-4, "coef");
    expect_matrix_near(model.intercept_, fx.vector("intercept"), 1e-4, "intercept");
}

// Each fixture file whose name starts with cv_ becomes one test, named after the file.
INSTANTIATE_TEST_SUITE_P(Fixtures, LogisticCVReference, ::testing::ValuesIn(fixture_files("logistic", "cv_")),
                         param_name);
