// The training plan: fold counts, candidate depths and their feasibility, time series, truncation
// candidates, root statistics; and every fit starting from the caller's configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "fit_run.hpp"
#include "korva_free/korva_regressor.hpp"
#include "korva_free/warnings.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "training/training_plan.hpp"
#include "training_data.hpp"

using namespace korva_free;
using korva_test::contains;
using korva_test::run_fit;

namespace {

// Checks how a fit turns the caller's options and the shape of the data into a plan: depths,
// folds, split size, truncation constants and root statistics. Most tests run a whole fit through
// run_fit and read the settled values back from the model, or compare the error text. Where the
// plan or the state itself is of interest, the test calls check_input and hands its result to
// settle_training_plan, with settings and state of its own. The last test refits one model on data
// of several shapes to show that values settled by one fit do not feed the next.
const char* const kDepthListError =
    "At least one depth value will not be used. Make sure floor(n / (2**max(depth_list))) > (p + 1).";
// For 50 rows, 3 predictors and depth 4, floor(50 / 16) is 3, which is not above 4, so the depth
// is refused.
const char* const kMaxDepthError =
    "Desired max depth is too high relative to sample size. Make sure floor(n / (2**max_depth)) > (p + 1).";

// One row of options and data shape with the settled values expected from it. When error is set,
// n_folds is not compared, and an empty max_depth then means that the model must be left without a
// depth.
struct PlanCase {
    const char* what;
    int n, p;
    KORVAOptions options;
    std::vector<int> depth_list;
    AutoOr<int> n_folds;
    std::optional<int> max_depth;  // none without an error: the depth cross-validation chose
    const char* error = nullptr;
};

// The generated lists run from 0 to floor(log2(n / (p + 1))), never below 0. For 100 x 3 that is
// log2(25), about 4.6, so 4; for 10 x 5 it is about 0.7, so 0; for 5 x 5 the logarithm is negative
// and depth 0 remains. In the default mode the fold count equals the number of candidate depths,
// also for a list given by the caller.
TEST(TrainingPlan, DepthListsFoldCountsAndFeasibility) {
    // The list 0, 5 fails for 100 x 3 because floor(100 / 32) is 3, not above 4. A max_depth of 6
    // would fail too, with floor(100 / 64) = 1, but with folds in use only the generated list up
    // to 4 is tested, and floor(100 / 16) = 6 passes.
    const PlanCase cases[] = {
        {"100 x 3", 100, 3, {}, {0, 1, 2, 3, 4}, 5, std::nullopt},
        {"one step down from 4", 100, 10, {}, {0, 1, 2, 3}, 4, std::nullopt},
        {"20 x 5", 20, 5, {}, {0, 1}, 2, std::nullopt},
        {"depth 0 only", 10, 5, {}, {0}, 1, 0},
        {"negative logarithm", 5, 5, {}, {0}, 1, 0},
        {"standard folds up to n", 7, 1, {.CV = "standard", .n_folds = 7}, {0, 1}, 7, std::nullopt},
        {"standard with a depth: no folds", 100, 3, {.max_depth = 3, .CV = "standard"}, {0, 1, 2, 3, 4}, 0, 3},
        {"none leaves the folds option (default depth 2)", 100, 3, {.CV = "none"}, {0, 1, 2, 3, 4}, auto_value, 2},
        {"caller's list sorted and unique", 100, 3, {.depth_list = std::vector<int>{3, 1, 3, 0}}, {0, 1, 3}, 3,
         std::nullopt},
        {"caller's [0] forces depth 0", 100, 3, {.CV = "standard", .depth_list = std::vector<int>{0}}, {0}, 1, 0},
        {"only the depth-list test with folds (cross-validation replaces the depth)", 100, 3,
         {.max_depth = 6, .CV = "standard", .n_folds = 10}, {0, 1, 2, 3, 4}, 10, std::nullopt},
        {"depth list too deep", 100, 3, {.CV = "standard", .depth_list = std::vector<int>{0, 5}}, {0, 5}, auto_value,
         std::nullopt, kDepthListError},
        {"max depth too deep", 50, 3, {.max_depth = 4, .CV = "none"}, {0, 1, 2, 3}, auto_value, 4, kMaxDepthError},
    };
    for (const PlanCase& c : cases) {
        KORVARegressor model(c.options);
        const Eigen::MatrixXd X = korva_test::random_matrix(c.n, c.p);
        const auto run = run_fit(model, X, korva_test::linear_target(X));
        // value() is read on the next line, so the list must have been settled first. A failed
        // ASSERT leaves the whole test, and the cases after it are not run.
        ASSERT_FALSE(model.depth_list.is_auto()) << c.what;
        EXPECT_EQ(model.depth_list.value(), c.depth_list) << c.what;
        // A case with an error goes through this branch even when its max_depth is empty, so the
        // model is then expected to hold no depth at all.
        if (c.max_depth || c.error) {
            EXPECT_EQ(model.max_depth, c.max_depth) << c.what;
        } else {
            // No depth was asked for: cross-validation chose one of the candidates.
            ASSERT_TRUE(model.max_depth.has_value()) << c.what << ": " << run.error.value_or("");
            // Which depth wins depends on the data and the folds, so the test asks only that it is
            // one of the candidates.
            EXPECT_NE(std::find(c.depth_list.begin(), c.depth_list.end(), *model.max_depth), c.depth_list.end())
                << c.what;
        }
        // In the error cases the fold count is left out of the comparison, so the value written in
        // their rows carries no expectation.
        if (c.error) {
            EXPECT_TRUE(run.value_error) << c.what;
            EXPECT_EQ(run.error, c.error) << c.what;
        } else {
            EXPECT_EQ(model.n_folds, c.n_folds) << c.what << ": " << run.error.value_or("");
        }
    }
}

TEST(TrainingPlan, RejectsUnknownModesAndNegativeSeDepth) {
    const Eigen::MatrixXd X = korva_test::random_matrix(30, 2);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    // The mode is matched without regard to case: these spellings differ from the ones listed in
    // the error message and are still accepted.
    for (const char* mode : {"Pro", "STANDARD", "None"}) {
        KORVARegressor model({.CV = mode});
        EXPECT_FALSE(run_fit(model, X, y).value_error) << mode;
    }
    KORVARegressor wrong({.CV = "kfold"});
    const auto run = run_fit(wrong, X, y);
    EXPECT_EQ(run.error, "CV must be one of {Pro, standard, none}");
    EXPECT_FALSE(wrong.colnamesX.has_value());  // nothing of the plan was written
    // Only the kind of error is compared here, not its text.
    KORVARegressor negative({.seDepth = -0.5});
    EXPECT_TRUE(run_fit(negative, X, y).value_error);
}

TEST(TrainingPlan, RejectsOptionsThatCannotBeUsed) {
    const Eigen::MatrixXd X = korva_test::random_matrix(60, 2);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        KORVAOptions options;
        const char* error;
    };
    // The limits for folds are tested just outside both ends for 60 rows, at 0 and 61. The
    // messages repeat the offending value as the caller wrote it, so a whole number in a list
    // prints as 3 and not 3.0. The constants are refused with CV set to none as well, so their
    // test does not depend on cross-validation.
    const Case cases[] = {
        {"no folds", {.CV = "standard", .n_folds = 0}, "n_folds must be at least 1 and at most the number of rows (60), got 0"},
        {"negative folds", {.CV = "standard", .n_folds = -1},
         "n_folds must be at least 1 and at most the number of rows (60), got -1"},
        {"more folds than rows", {.CV = "standard", .n_folds = 61},
         "n_folds must be at least 1 and at most the number of rows (60), got 61"},
        {"progressive reads the folds too", {.n_folds = 0}, "n_folds must be at least 1 and at most the number of rows (60), got 0"},
        {"a negative depth", {.CV = "standard", .depth_list = std::vector<int>{-1, 2}},
         "depth_list must hold depths of at least 0, got [-1, 2]"},
        {"a negative max depth", {.max_depth = -1, .CV = "none"}, "max_depth must be None or a depth of at least 0, got -1"},
        {"NaN among the constants", {.trunc_list = std::vector<Number>{3, nan}, .CV = "none"},
         "trunc_list must hold finite numbers, got [3, nan]"},
        {"an infinite constant", {.trunc_list = std::numeric_limits<double>::infinity(), .CV = "none"},
         "trunc_list must hold finite numbers, got inf"},
        {"an unknown text", {.trunc_list = std::string("bogus"), .CV = "none"},
         "trunc_list must be 'auto', a number or a list of numbers, got 'bogus'"},
        {"an empty list", {.trunc_list = std::vector<Number>{}, .CV = "none"},
         "trunc_list must hold at least one truncation constant"},
    };
    for (const Case& c : cases) {
        KORVARegressor model(c.options);
        const auto run = run_fit(model, X, y);
        EXPECT_TRUE(run.value_error) << c.what;
        EXPECT_EQ(run.error, c.error) << c.what;
    }
    // What the options leave alone: one fold (a single root model) and as many folds as rows; folds
    // are not read without cross-validation.
    for (const KORVAOptions& options : {KORVAOptions{.CV = "standard", .n_folds = 1, .verboseCV = 0},
                                        KORVAOptions{.CV = "standard", .n_folds = 60, .depth_list = std::vector<int>{0, 1},
                                                     .verboseCV = 0},
                                        KORVAOptions{.CV = "none", .n_folds = -3, .verboseCV = 0}}) {
        KORVARegressor model(options);
        // Looks at error and not value_error, so a failure of another kind would be noticed too;
        // the model's repr tells which set of options failed.
        EXPECT_FALSE(run_fit(model, X, y).error) << model.repr();
    }
}

TEST(TrainingPlan, BoundsThatExcludeEveryTargetAreWarnedAbout) {
    const Eigen::MatrixXd X = korva_test::random_matrix(60, 2);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    // The expected warning contains the smallest and largest target as text, so both are formatted
    // with the same kind of repr that the message shows, for example 100.0 and inf.
    const std::string lo = pyfmt::repr(y.minCoeff()), hi = pyfmt::repr(y.maxCoeff());
    const double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        double y_LB, y_UB;
        std::string warning;  // empty: none
    };
    // The last case sets the bounds exactly at the smallest and largest target. No warning is
    // expected, so targets lying on a bound count as inside it.
    const Case cases[] = {
        {"lower bound above every target", 100.0, kInf,
         "The prediction bounds [y_LB, y_UB] = [100.0, inf] exclude every training target, which lies in [" + lo +
             ", " + hi + "]; where bounds cross, a prediction takes the larger lower bound, so predictions may lie outside [y_LB, y_UB]."},
        {"upper bound below every target", -kInf, -100.0,
         "The prediction bounds [y_LB, y_UB] = [-inf, -100.0] exclude every training target, which lies in [" + lo +
             ", " + hi + "]; where bounds cross, a prediction takes the larger lower bound, so predictions may lie outside [y_LB, y_UB]."},
        {"bounds inside the targets", y.minCoeff(), y.maxCoeff(), ""},
    };
    for (const Case& c : cases) {
        KORVARegressor model({.CV = "none", .verboseCV = 0});
        // Created anew for each case and before the fit, so that the warnings counted below come
        // from this fit alone.
        CaptureWarnings warnings;
        const auto run = run_fit(model, X, y, {.y_LB = c.y_LB, .y_UB = c.y_UB});
        // The streamed text is evaluated only when the check fails, which is when run.error holds
        // a value; dereferencing it is therefore valid.
        EXPECT_FALSE(run.error) << c.what << ": " << *run.error;
        const auto caught = warnings.caught();
        if (c.warning.empty()) {
            EXPECT_TRUE(caught.empty()) << c.what;
            continue;
        }
        // Must stop the test if nothing was caught, because the next lines index the first
        // element.
        ASSERT_EQ(caught.size(), 1u) << c.what;
        EXPECT_EQ(caught[0].category, WarningCategory::User) << c.what;
        EXPECT_EQ(caught[0].message, c.warning) << c.what;
    }
}

// The expected values follow 2 * (p + 1) + 1 with a floor of 6: ten predictors give 23, while one
// predictor would give 5 and stays at 6.
TEST(TrainingPlan, MinimumSplitSizeRises) {
    struct Case {
        int p;
        int expected;
    };
    for (const Case c : {Case{10, 23}, Case{1, 6}}) {
        KORVARegressor model({.CV = "none"});
        const Eigen::MatrixXd X = korva_test::random_matrix(60, c.p);
        run_fit(model, X, korva_test::linear_target(X));
        EXPECT_EQ(model.min_samples_split, c.expected) << c.p;
    }
}

// The two tests have opposite null hypotheses: ADF assumes a unit root, KPSS assumes stationarity.
// Non-stationary therefore needs a high first p-value and a low second one. The limit 0.05 is
// excluded for ADF and included for KPSS, as the last two cases show.
TEST(TrainingPlan, StationarityNeedsBothTestsToAgree) {
    struct Case {
        double adf, kpss;
        bool expected;
    };
    const Case cases[] = {{0.20, 0.01, true}, {0.20, 0.10, false}, {0.05, 0.01, false}, {0.06, 0.05, true}};
    for (const Case& c : cases) EXPECT_EQ(training::not_stationary(c.adf, c.kpss), c.expected) << c.adf << " " << c.kpss;
}

TEST(TrainingPlan, TimeSeriesModeTestsTheTarget) {
    const Eigen::MatrixXd X = korva_test::random_matrix(80, 2);
    korva_test::Lcg rng(3);
    Eigen::VectorXd walk(80), noise(80);
    double level = 0;
    // The walk adds up its draws and so drifts, while the noise takes separate draws around a
    // fixed level. Both come from one seeded generator, so the order of the two calls in the loop
    // is part of the data.
    for (Eigen::Index i = 0; i < 80; ++i) {
        level += rng.uniform();
        walk[i] = level;
        noise[i] = rng.uniform();
    }
    KORVARegressor model({.CV = "none", .TS = true});
    const auto drifting = run_fit(model, X, walk);
    EXPECT_TRUE(contains(drifting.out, "~ Time Series mode engaged (beta)\nSeries is NOT stationary. Extrapolation enabled.\n"))
        << drifting.out;
    // The verdict also changes other settings: the drifting target gets the truncation constant
    // 100 and no scaling, while the steady one below keeps the scaling "robs".
    EXPECT_EQ(model.notStationary, true);
    EXPECT_EQ(model.trunc.as_double(), 100.0);
    EXPECT_EQ(model.scaling, "none");

    KORVARegressor steady({.CV = "none", .TS = true});
    const auto level_run = run_fit(steady, X, noise);
    EXPECT_TRUE(contains(level_run.out, "~ Time Series mode engaged (beta)\n"));
    EXPECT_FALSE(contains(level_run.out, "NOT stationary"));
    EXPECT_EQ(steady.notStationary, false);
    EXPECT_EQ(steady.scaling, "robs");
}

TEST(TrainingPlan, TruncationCandidates) {
    const std::vector<Number> ordinary{3, -0.01, -0.02, -0.04, -0.07, -0.11, -0.16, -0.22, -0.29, -0.37, -0.5, -1, -2};
    std::vector<Number> series = ordinary;
    // The time-series list differs from the ordinary one in its first constant alone, 100 in place
    // of 3; the twelve others are shared.
    series[0] = 100;
    const std::vector<Number> pair{3, 1.0};
    // Compares the lists as text, which keeps whole numbers and reals apart: the pair must come
    // back as [3, 1.0], with 3 still a whole number.
    auto text_of = [](const std::vector<Number>& list) { return Value(list).repr(); };
    EXPECT_EQ(text_of(training::truncation_candidates(std::string("auto"), false, false)), text_of(ordinary));
    EXPECT_EQ(text_of(training::truncation_candidates(std::string("auto"), true, false)), text_of(series));
    EXPECT_EQ(text_of(training::truncation_candidates(Number(2.5), false, false)), "[2.5]");
    EXPECT_EQ(text_of(training::truncation_candidates(pair, false, false)), "[3, 1.0]");
    // In time-series mode with a non-stationary target the caller's candidates are not taken.
    EXPECT_EQ(text_of(training::truncation_candidates(pair, true, true)), text_of(series));

    struct NumberCase {
        double t;
        const char* text;
    };
    // A constant found in the caller's list is printed as it was written there, so 1 becomes 1.0
    // because the pair holds 1.0. The values 999, 100 and 0 are not in the list and come out as
    // whole numbers.
    const NumberCase numbers[] = {{3, "3"}, {-0.5, "-0.5"}, {1, "1.0"}, {999, "999"}, {100, "100"},
                                  {0, "0"}, {0.1, "0.1"},   {1.5, "1.5"}};
    for (const NumberCase& c : numbers) EXPECT_EQ(training::truncation_number(c.t, pair).repr(), c.text) << c.t;

    const Eigen::MatrixXd X = korva_test::random_matrix(40, 2);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    struct Case {
        TruncList option;
        std::optional<std::string> notice;
        std::size_t candidates;
    };
    // The notice appears for a single number and repeats its spelling, so 3 and 3.0 give different
    // texts. A list, even a short one, and the automatic choice print nothing.
    const Case cases[] = {
        {std::string("auto"), std::nullopt, 13},
        {Number(2.5), "2.5", 1},
        {Number(3), "3", 1},
        {Number(3.0), "3.0", 1},
        {pair, std::nullopt, 2},
    };
    for (const Case& c : cases) {
        // Takes the settings from a temporary regressor, so the plan can be settled with the same
        // defaults as a fit but without growing a model.
        KORVASettings settings = KORVARegressor({.trunc_list = c.option});
        KORVAState state;
        std::ostringstream capture;
        // The data checks and the plan write to the same stream, so an empty capture means that
        // both stayed silent.
        const auto data = training::check_input(training::named_input(X, y), {}, capture);
        const training::TrainingPlan plan = training::settle_training_plan(settings, state, data, capture);
        const std::string out = capture.str();
        if (c.notice)
            EXPECT_EQ(out, "Supplied trunc_list value of " + *c.notice +
                               " to be used both during tree building and final prediction.\n");
        else
            EXPECT_EQ(out, "");
        EXPECT_EQ(plan.trunc_list.size(), c.candidates);
        EXPECT_EQ(plan.trunc_candidates.size(), c.candidates);
    }
}

TEST(TrainingPlan, MissingCountsAndRootStatistics) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    Eigen::MatrixXd X = korva_test::random_matrix(10, 3);
    X(1, 0) = nan;
    X(2, 2) = nan;
    X(7, 2) = nan;
    Eigen::VectorXd y(10);
    // Sorted, the targets are 1, 1, 2, 3, 3, 4, 5, 5, 6, 9, and the median is (3 + 4) / 2 = 3.5.
    // The lower half has mean 2 and squared deviations adding up to 4; divided by 5 - 1 this gives
    // a standard deviation of 1.
    y << 3, 1, 4, 1, 5, 9, 2, 6, 5, 3;
    KORVASettings settings = KORVARegressor({.CV = "none"});
    KORVAState state;
    std::ostringstream out;
    const auto data = training::check_input(training::named_input(X, y), {}, out);
    const training::TrainingPlan plan = training::settle_training_plan(settings, state, data, out);
    EXPECT_EQ(plan.NAs_by_feat, Eigen::Vector3d(1, 0, 2));
    EXPECT_EQ(plan.NAs, 3);
    // numpy: y < median 3.5 gives [3, 1, 1, 2, 3], the rest [4, 5, 9, 6, 5]; sample sds of both.
    EXPECT_DOUBLE_EQ(*state.sigma_YL_root, 1.0);
    // The upper half has mean 5.8 and squared deviations adding up to 14.8; 14.8 / 4 is 3.7. A
    // division by 5 instead of 4 would fail here.
    EXPECT_DOUBLE_EQ(*state.sigma_YH_root, std::sqrt(3.7));
    EXPECT_EQ(state.Ymin_root, 1);
    EXPECT_EQ(state.Ymax_root, 9);
    // No bounds were passed to check_input, so the root bounds equal the smallest and largest
    // target.
    EXPECT_EQ(state.YLB_root0, 1);
    EXPECT_EQ(state.YUB_root, 9);
    EXPECT_EQ(*state.colnamesX, (std::vector<std::string>{"x0", "x1", "x2"}));
}

TEST(TrainingPlan, EveryFitStartsFromTheCallersConfiguration) {
    KORVARegressor model;
    const Eigen::MatrixXd big = korva_test::random_matrix(100, 3);
    run_fit(model, big, korva_test::linear_target(big));
    EXPECT_EQ(model.depth_list.value(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(model.n_folds, AutoOr<int>(5));
    EXPECT_EQ(model.min_samples_split, 9);

    const Eigen::MatrixXd small = korva_test::random_matrix(20, 5);
    run_fit(model, small, korva_test::linear_target(small));
    EXPECT_EQ(model.depth_list.value(), (std::vector<int>{0, 1}));  // recomputed, not the first fit's list
    // Five predictors need 2 * 6 + 1 = 13, more than the 9 settled for three predictors.
    EXPECT_EQ(model.min_samples_split, 13);

    const Eigen::MatrixXd tiny = korva_test::random_matrix(10, 5);
    run_fit(model, tiny, korva_test::linear_target(tiny));
    // With 10 rows and 5 predictors depth 0 is the sole candidate, so the fit itself writes this
    // 0; it is a result, not a choice of the caller.
    EXPECT_EQ(model.max_depth, 0);
    // An assignment after a fit is the caller's configuration from then on.
    model.max_depth = 1;
    model.CV = "none";
    run_fit(model, big, korva_test::linear_target(big));
    EXPECT_EQ(model.max_depth, 1);
    EXPECT_EQ(model.depth_list.value(), (std::vector<int>{0, 1, 2, 3, 4}));
    // The 20 x 5 fit had raised this to 13. Coming back to 9 shows that the minimum is raised from
    // the caller's own value each time, since a minimum carried over from that fit would still be
    // 13.
    EXPECT_EQ(model.min_samples_split, 9);
}

}  // namespace
