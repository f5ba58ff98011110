// AdaLogitCV: the criterion penalty, the C grids, the small-sample rules, the selection edge cases
// and the errors.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "estimators/ada_logit_cv/ada_logit_cv_detail.hpp"
#include "korva_free/ada_logit_cv.hpp"
#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "support/bad_input.hpp"

using namespace korva_free;

namespace {

// A binary problem with two informative columns and one noise column.
struct Problem {
    // One row per sample, three columns.
    Eigen::MatrixXd X;
    // Labels, 0.0 or 1.0, one per row of X.
    Eigen::VectorXd y;
};

// Computes the data from fixed formulas, so each run sees the same rows, and a smaller n gives the
// first rows of a larger one. In row 0 the columns start with 0.199 and 1.5, the label sum is
// 0.199 - 1.2 + 0 = -1.0, and the label is 0. The last sine term shifts some labels, so the
// columns do not decide them alone.
Problem binary_problem(int n) {
    Problem p{Eigen::MatrixXd(n, 3), Eigen::VectorXd(n)};
    for (int i = 0; i < n; ++i) {
        p.X(i, 0) = std::sin(1.3 * i + 0.2);
        p.X(i, 1) = std::cos(0.7 * i) * 1.5;
        p.X(i, 2) = std::sin(3.1 * i * i);
        p.y(i) = (p.X(i, 0) - 0.8 * p.X(i, 1) + 0.6 * std::sin(5.3 * i) > 0) ? 1.0 : 0.0;
    }
    return p;
}

// Returns the message, so that a test can compare it in one line. A call that does not throw gives
// the text "no ValueError", which matches no expected message, and other exception types pass
// through and fail the test.
std::string value_error_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const ValueError& e) {
        return e.what();
    }
    return "no ValueError";
}

// The tolerance scales with each expected value, as the grids run from about 1e-5 to 1000. The
// expected values must therefore be positive.
void expect_grid(const std::vector<double>& actual, const std::vector<double>& expected, double rel) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], rel * expected[i]) << i;
}

}  // namespace

// Three of the values follow by hand for 3 coefficients and 100 rows: bic is 3 ln 100 = 13.8155,
// hqic is 6 ln(ln 100) = 9.1631 and aic is 2 * 3 = 6.
TEST(AdaLogitCVPenalty, WorkedValuesForThreeCoefficientsOnAHundredRows) {
    struct Case {
        const char* criterion;
        double penalty;
    } cases[] = {{"bic", 13.8155}, {"hqic", 9.1631}, {"aic", 6.0}, {"aicc_mod", 8.4121}, {"unpenalized", 0.0}};
    // The expected values are written to four decimals, so half a unit of the last one is allowed.
    for (const auto& c : cases) EXPECT_NEAR(estimators::get_penalty(3, 100, c.criterion), c.penalty, 5e-5) << c.criterion;
    // Names are matched exactly, including case; an empty name is refused like an unknown one.
    for (const char* name : {"BIC", "aicc", "", "Aic"})
        EXPECT_EQ(value_error_of([&] { estimators::get_penalty(3, 100, name); }), "Unknown selection criterion.") << name;
}

TEST(AdaLogitCVGrids, PilotGrids) {
    // Ten values evenly spaced in the logarithm from 1e-4 to 1e3, so each is 10^(7/9) = 5.99484
    // times the one before.
    expect_grid(estimators::pilot_C_grid(10, false),
                {0.0001, 0.000599484, 0.00359381, 0.0215443, 0.129155, 0.774264, 4.64159, 27.8256, 166.81, 1000},
                5e-6);
    // Fast mode thins the grid: for a Cs of 10 it has seven values over the same span, each
    // 10^(7/6) = 14.678 times the one before.
    expect_grid(estimators::pilot_C_grid(10, true), {0.0001, 0.0014678, 0.0215443, 0.316228, 4.64159, 68.1292, 1000}, 5e-6);
    EXPECT_EQ(estimators::pilot_C_grid(1, true), std::vector<double>{0.0001});
    EXPECT_EQ(value_error_of([] { estimators::pilot_C_grid(1, false); }), "Cs must be at least 2 outside fast mode");
}

TEST(AdaLogitCVGrids, SecondStageGridAroundThePilotChoice) {
    const std::vector<double> grid = estimators::pilot_C_grid(10, false);
    // The pilot choice is grid[4] = 0.129155. The list reaches down to grid[1] with half steps
    // between grid points, has five values between grid[3] and grid[4], and ends a fifth of a step
    // above the choice: 0.129155 * 5.99484^0.2 = 0.1848.
    const auto at4 = estimators::stage_two_C_grid(grid, 4, false);
    expect_grid(at4.Cs, {0.0005995, 0.001468, 0.003594, 0.008799, 0.02154, 0.03371, 0.03914, 0.05275, 0.0711, 0.08254,
                         0.1848},
                5e-4);
    EXPECT_FALSE(at4.C);
    // The pilot's own value is left out of the list at this index.
    for (double c : at4.Cs) EXPECT_NE(c, grid[4]);
    // Index 0 has no lower neighbour, so the list extends below the pilot grid: 0.0001 / 5.99484 =
    // 1.668e-05, with a half step at 4.084e-05. Here the pilot's value 0.0001 is kept.
    expect_grid(estimators::stage_two_C_grid(grid, 0, false).Cs, {1.668e-05, 4.084e-05, 0.0001, 0.0001431}, 5e-4);
    // The sizes fit the pattern seen at index 4. Index 2 has two lower grid points with a half
    // step between them, five inner values and one above, 3 + 5 + 1 = 9. Index 9 is the end of the
    // grid and has no value above, hence 10 and not 11.
    struct Case {
        std::size_t idx;
        std::size_t size;
    } sizes[] = {{1, 7}, {2, 9}, {3, 11}, {8, 11}, {9, 10}};
    for (const auto& c : sizes) {
        const auto g = estimators::stage_two_C_grid(grid, c.idx, false).Cs;
        EXPECT_EQ(g.size(), c.size) << c.idx;
        EXPECT_TRUE(std::is_sorted(g.begin(), g.end())) << c.idx;
    }

    const std::vector<double> fast_grid = estimators::pilot_C_grid(10, true);
    const auto fast = estimators::stage_two_C_grid(fast_grid, 4, true);
    ASSERT_EQ(fast.Cs.size(), 1u);
    EXPECT_NEAR(fast.Cs[0], 3.19980, 5e-6);
    // Fast mode settles on a single penalty and reports it in C as well, while C stays empty in
    // the normal mode.
    EXPECT_EQ(fast.C, fast.Cs[0]);
    // At the lowest index, fast mode returns the pilot's value unchanged.
    EXPECT_EQ(estimators::stage_two_C_grid(fast_grid, 0, true).Cs, std::vector<double>{fast_grid[0]});
}

TEST(AdaLogitCVGrids, AdaptiveWeightsHaveUnitRootMeanSquare) {
    // The last importance is tiny, as for a feature whose pilot coefficient is zero.
    const Eigen::Vector3d importance(0.5, 2.0, 1e-7);
    for (double g : {0.5, 1.0, 2.0}) {
        const Eigen::VectorXd w = estimators::unit_rms_weights(importance, g);
        EXPECT_NEAR(std::sqrt(w.array().square().mean()), 1.0, 1e-15);
        // Scaling multiplies both weights by the same factor, so their ratio depends on the
        // exponent alone: (2 / 0.5)^g gives 2, 4 and 16 for the three exponents.
        EXPECT_NEAR(w(1) / w(0), std::pow(4.0, g), 1e-12);
    }
    const Eigen::MatrixXd coef = (Eigen::MatrixXd(3, 2) << 1, -2, -0.5, 0, 0.25, 3).finished();
    // The matrix is filled row by row, so column 0 is 1, -0.5, 0.25 and its absolute sum is 1.75;
    // column 1 gives 2 + 0 + 3 = 5. The added 1e-7 keeps the importance positive for a feature
    // with zero coefficients.
    EXPECT_TRUE(estimators::feature_importance(coef, 3).isApprox(Eigen::Vector2d(1.75 + 1e-7, 5 + 1e-7)));
    // Two classes have a single coefficient row, and the importance is its absolute value plus the
    // same offset.
    EXPECT_EQ(estimators::feature_importance(coef.topRows(1), 2), Eigen::Vector2d(1 + 1e-7, 2 + 1e-7));
}

TEST(AdaLogitCVPrediction, EveryMethodNeedsAFit) {
    const AdaLogitCV model;
    const Eigen::MatrixXd X = Eigen::MatrixXd::Zero(2, 2);
    // Each method is wrapped in a function object so that the same check runs on all four.
    const std::function<void()> calls[] = {[&] { model.predict(X); }, [&] { model.predict_proba(X); },
                                           [&] { model.predict_log_proba(X); }, [&] { model.decision_function(X); }};
    for (const auto& call : calls) {
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const AttributeError& e) {
            EXPECT_STREQ(e.what(), "This AdaLogitCV instance is not fitted yet.");
        }
    }
}

TEST(AdaLogitCVFit, SmallSamplesRewriteTheFoldCount) {
    SilenceWarnings quiet;  // the tiny fits warn about small classes
    struct Case {
        int n;
        bool fast;
        const char* notice;
        int cv_after;
    } cases[] = {{3, false, "Less than 4 samples, default to 2 folds.\n", 2}, {6, false, "", 3}, {6, true, "", 3},
                 {40, false, "", 5}};
    for (const auto& c : cases) {
        Problem p = binary_problem(c.n);
        // The first rows get labels 0, 1, 1, 0, because the formula alone could leave a tiny
        // sample with one class. With three rows the labels are 0, 1, 1.
        for (int i = 0; i < std::min(c.n, 4); ++i) p.y(i) = (i == 1 || i == 2) ? 1.0 : 0.0;  // both classes
        AdaLogitCV model({.fast = c.fast});
        std::ostringstream out;
        // The free function takes the stream for its notices, which lets the test read them.
        estimators::fit(model, p.X, p.y, out);
        EXPECT_EQ(out.str(), c.notice) << c.n;
        EXPECT_EQ(std::get<int>(model.cv), c.cv_after) << c.n;
        // The fold count is rewritten in the parameter itself, so get_params reports the new value
        // after the fit.
        EXPECT_EQ(model.get_params().at("cv").as_integer(), c.cv_after);
    }
}

TEST(AdaLogitCVFit, ExplicitFoldsOnTinyDataOnlyWarn) {
    SilenceWarnings quiet;
    const Problem p = binary_problem(3);
    // Labels 0, 1, 0 put both classes into the first index list of each fold, rows 0 and 1 and
    // then rows 1 and 2.
    const Eigen::VectorXd y = Eigen::Vector3d(0, 1, 0);
    FoldSplits folds = {{{0, 1}, {2}}, {{1, 2}, {0}}};
    AdaLogitCV model({.cv = folds});
    std::ostringstream out;
    estimators::fit(model, p.X, y, out);
    EXPECT_EQ(out.str(), "Warning: less than 4 samples supplied.\n");
    // Folds given by the caller are not replaced, unlike a fold count.
    EXPECT_EQ(std::get<FoldSplits>(model.cv), folds);
}

TEST(AdaLogitCVFit, CriterionIsCheckedAtTheFirstCandidateOnly) {
    const Problem p = binary_problem(40);
    // The default gamma searches over exponents, which needs the criterion, so the wrong name
    // comes to light during the fit.
    EXPECT_EQ(value_error_of([&] { AdaLogitCV({.criterion = "BIC"}).fit(p.X, p.y); }), "Unknown selection criterion.");
    AdaLogitCV fixed({.gamma = Number(2), .criterion = "BIC"});
    // A fixed exponent leaves no candidates to compare, so the same wrong name has no effect.
    EXPECT_NO_THROW(fixed.fit(p.X, p.y));
    EXPECT_EQ(fixed.gamma_, Number(2));
}

TEST(AdaLogitCVFit, SinglePilotValueOutsideFastModeIsRefused) {
    const Problem p = binary_problem(40);
    EXPECT_EQ(value_error_of([&] { AdaLogitCV({.Cs = 1}).fit(p.X, p.y); }), "Cs must be at least 2 outside fast mode");
    AdaLogitCV fast({.Cs = 1, .fast = true});
    fast.fit(p.X, p.y);
    // One pilot value is enough in fast mode, and the second stage then uses that value itself.
    EXPECT_EQ(fast.Cs_, std::vector<double>{0.0001});
}

TEST(AdaLogitCVFit, EqualCriteriaKeepTheSmallestExponent) {
    // Constant-zero features leave every pilot coefficient zero, so all importances are equal, the
    // three candidates are the same fit and the first exponent keeps its place.
    const Eigen::MatrixXd X = Eigen::MatrixXd::Zero(20, 2);
    Eigen::VectorXd y(20);
    // Seven of the 20 labels are 1, so both classes are there although the features carry no
    // information.
    for (int i = 0; i < 20; ++i) y(i) = i % 3 == 0 ? 1.0 : 0.0;
    for (bool fast : {false, true}) {
        AdaLogitCV model({.fast = fast});
        model.fit(X, y);
        ASSERT_TRUE(model.gamma_);
        // On a tie the earlier candidate stays, so a later one has to be strictly better to
        // replace it.
        EXPECT_EQ(*model.gamma_, Number(0.5)) << fast;
        // Equal importances scaled to unit root mean square are exactly 1, whatever the exponent.
        EXPECT_EQ(model.weights_, Eigen::VectorXd::Ones(2)) << fast;
    }
}

TEST(AdaLogitCVFit, NoFiniteCriterionIsAnError) {
    // Missing values pass validation (finiteness is not tested) and make every score NaN.
    Problem p = binary_problem(30);
    p.X(4, 1) = std::nan("");
    AdaLogitCV model;
    EXPECT_EQ(value_error_of([&] { model.fit(p.X, p.y); }),
              "No candidate of the second stage has a finite selection criterion; the cross-validated scores cannot "
              "be turned into a criterion.");
    // A failed selection leaves the final model and the chosen exponent unset on a new instance.
    EXPECT_FALSE(model.model_);
    EXPECT_FALSE(model.gamma_);
}

// Three fits on one object, in an order that matters: the normal fit sets l1_ratio_, the fast fit
// sets C_, and the last one must leave C_ alone. Code that reads these attributes after a refit
// may see values from an earlier fit.
TEST(AdaLogitCVFit, LaterFitsKeepAttributesTheirPathDoesNotWrite) {
    const Problem p = binary_problem(40);
    AdaLogitCV model;
    model.fit(p.X, p.y);
    ASSERT_TRUE(model.l1_ratio_);
    // The values are copied because the next fit works on the same object.
    const double ratio = *model.l1_ratio_;
    model.fast = true;
    model.fit(p.X, p.y);
    EXPECT_EQ(model.l1_ratio_, ratio);  // fast fits write C_ but not l1_ratio_
    ASSERT_TRUE(model.C_);
    EXPECT_EQ(*model.C_, model.Cs_[0]);
    const double fast_C = *model.C_;
    model.fast = false;
    model.gamma = Number(1);
    model.fit(p.X, p.y);
    EXPECT_EQ(model.C_, fast_C);  // a fixed exponent outside fast mode writes no C_
    // More than one grid value shows that the last fit really ran in the normal mode, so the C_
    // kept above comes from the fast fit.
    EXPECT_GT(model.Cs_.size(), 1u);
}

TEST(AdaLogitCVFit, ThreadsGiveTheSameModel) {
    const Problem p = binary_problem(60);
    AdaLogitCV serial, threaded({.n_jobs = 3});
    serial.fit(p.X, p.y);
    threaded.fit(p.X, p.y);
    // Exact equality is required, not closeness: the number of threads must not change how the
    // results are combined or which candidate wins.
    EXPECT_EQ(serial.coef_, threaded.coef_);
    EXPECT_EQ(serial.intercept_, threaded.intercept_);
    EXPECT_EQ(serial.gamma_, threaded.gamma_);
}

TEST(AdaLogitCVFit, ThreeClassesGiveOneRowPerClass) {
    Problem p = binary_problem(60);
    // Column 0 above 0.4 gives class 2; the remaining rows are split into 1 and 0 by the sign of
    // column 1.
    for (int i = 0; i < 60; ++i) p.y(i) = p.X(i, 0) > 0.4 ? 2.0 : (p.X(i, 1) > 0 ? 1.0 : 0.0);
    AdaLogitCV model({.fast = true});
    model.fit(p.X, p.y);
    EXPECT_EQ(model.classes_, Eigen::Vector3d(0, 1, 2));
    EXPECT_EQ(model.coef_.rows(), 3);
    EXPECT_EQ(model.predict_proba(p.X).cols(), 3);
    // The three class probabilities of each row have to add up to one.
    EXPECT_TRUE(model.predict_proba(p.X).rowwise().sum().isApprox(Eigen::VectorXd::Ones(60)));
    EXPECT_TRUE(model.predict_log_proba(p.X).array().exp().matrix().isApprox(model.predict_proba(p.X)));
    EXPECT_GT(model.score(p.X, p.y), 0.6);
}

// A fixed exponent that is not finite would give NaN weights and NaN coefficients: refused before
// the pilot fit.
TEST(AdaLogitCVFit, NonFiniteGammaIsAValueError) {
    const Problem p = binary_problem(40);
    for (const auto& [gamma, text] : korva_test::non_finite_values) {
        // A new model for each value matters here, since attributes survive from one fit to the
        // next and an old stage1_ would spoil the last check.
        AdaLogitCV model({.gamma = Number(gamma)});
        korva_test::expect_error<ValueError>([&] { model.fit(p.X, p.y); },
                                             std::string("gamma must be a finite number, got ") + text);
        EXPECT_FALSE(model.stage1_.has_value()) << "no work was done";
    }
}
