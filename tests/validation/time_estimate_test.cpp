// The time estimate after cross-validation: the leaf cost multiplier (against scipy's interpolation at
// 200 points), its adjustment and clamp, the share of numeric predictors, the estimate itself and the
// cases where it cannot be made, and the printed lines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/fixture_reader.hpp"
#include "validation/fold_score.hpp"
#include "validation/time_estimate.hpp"

using namespace korva_free;
using namespace korva_free::validation;

namespace {

TEST(LeafCostMultiplier, WorkedValues) {
    const Eigen::MatrixXd table = benchmarks();
    EXPECT_EQ(get_sarvo_multiplier(320, 10, table), 135.0) << "a benchmark point";
    EXPECT_EQ(get_sarvo_multiplier(200, 5, table), 255.5) << "halfway along a grid edge";
    EXPECT_NEAR(get_sarvo_multiplier(1000, 40, table), 534.24314, 1e-5) << "outside: nearest row 12 and the fit";
    // Far outside the table the fit turns negative, which is no usable cost. The same point
    // returns 30 from leaf_cost_multiplier below.
    EXPECT_NEAR(get_sarvo_multiplier(100000, 10, table), -461.23591, 1e-5);

    EXPECT_EQ(leaf_cost_multiplier(320, 10), 135.0);
    EXPECT_EQ(leaf_cost_multiplier(200, 5), 255.5) << "no adjustment between 160 and 930 rows";
    EXPECT_NEAR(leaf_cost_multiplier(1000, 40), 378.49543, 1e-5);
    EXPECT_EQ(leaf_cost_multiplier(100000, 10), 30.0) << "clamped from below";
    // Both limits belong to the unadjusted range, so these two calls must equal the raw value
    // exactly.
    EXPECT_EQ(leaf_cost_multiplier(160, 7), get_sarvo_multiplier(160, 7, table)) << "160 rows is not below 160";
    EXPECT_EQ(leaf_cost_multiplier(930, 12), get_sarvo_multiplier(930, 12, table)) << "930 rows is not above 930";
}

TEST(LeafCostMultiplier, EqualsScipyInAndOutsideTheHull) {
    const auto fx = korva_test::Fixture::load(KORVA_FIXTURE_DIR "/validation/time_estimate.txt");
    const Eigen::MatrixXd queries = fx.matrix("queries");
    const Eigen::VectorXd multiplier = fx.vector("multiplier"), leaf_cost = fx.vector("leaf_cost");
    const Eigen::MatrixXd table = benchmarks();
    for (Eigen::Index i = 0; i < queries.rows(); ++i) {
        const double n = queries(i, 0), p = queries(i, 1);
        // The tolerance is relative and needs the absolute value, because the raw multiplier can
        // be negative. The leaf cost is clamped to a positive floor and needs none.
        EXPECT_NEAR(get_sarvo_multiplier(n, p, table), multiplier[i], 1e-9 * std::abs(multiplier[i]))
            << "(" << n << ", " << p << ")";
        EXPECT_NEAR(leaf_cost_multiplier(n, static_cast<int>(p)), leaf_cost[i], 1e-9 * leaf_cost[i])
            << "(" << n << ", " << p << ")";
    }
}

TEST(TimeEstimate, ShareOfNumericPredictors) {
    EXPECT_EQ(prop_numeric_vars(10, std::nullopt), 1.0);
    EXPECT_EQ(prop_numeric_vars(10, std::vector<int>{}), 1.0);
    EXPECT_DOUBLE_EQ(prop_numeric_vars(10, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}), 0.2);
    // With all ten predictors categorical the share is 0.05, not 0, so it does not follow the
    // plain ratio that gives 2/10 = 0.2 above.
    EXPECT_DOUBLE_EQ(prop_numeric_vars(10, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0.05);
}

// A progressive run over depths 0 to 4 whose columns were scored 5, 4, 3, 2 and 1 times.
struct ProgressiveRun {
    KORVASettings settings{.max_depth = 2, .model_in_leaves = "sarvo", .CV = "pro", .n_folds = 5,
                           .depth_list = std::vector<int>{0, 1, 2, 3, 4}, .verboseCV = 1};
    KORVAState state;
    DepthChoice choice;
    ProgressiveRun() {
        state.n_root = 1000;
        state.p_root = 10;
        Eigen::MatrixXd table = nanMatrix(5, 5);
        // Column j gets 5 - j scores and NaN below them, so the number of filled cells says how
        // often that depth was evaluated. The score 0.8 itself is arbitrary here.
        for (int j = 0; j < 5; ++j) table.col(j).head(5 - j).setConstant(0.8);
        choice.depth = 2;
        choice.ProCV_R2_results = table;
        choice.CV_tot_minutes = 1.5;
    }
};

TEST(TimeEstimate, ScalesTheCrossValidationTime) {
    ProgressiveRun run;
    // Work model by hand: split work d·(n/2)·(4/5)·p, leaf work 2^d·100, weighted by the counts.
    EXPECT_NEAR(*expected_minutes(run.settings, run.state, run.choice, 100.0), 0.44632438739789965, 1e-15);

    run.settings.CV = "standard";
    // Five evaluations of every depth make the work 5·43100 = 215500. The same 1.5 minutes then
    // mean less time per unit, hence a smaller estimate. The standard mode reads this table and
    // not the progressive one, which is still set.
    run.choice.regCV_R2_results = Eigen::MatrixXd::Constant(5, 5, 0.8);
    const double standard = *expected_minutes(run.settings, run.state, run.choice, 100.0);
    EXPECT_LT(standard, 0.44632438739789965) << "every depth evaluated by all five folds";
}

TEST(TimeEstimate, SkippedWhenThisCrossValidationCannotFeedIt) {
    struct Case {
        const char* name;
        void (*change)(ProgressiveRun&);
    };
    // Each change spoils one input of a run that otherwise yields an estimate. In the fallback
    // case a full standard table exists, but the setting still says "pro", so it is not used.
    const Case cases[] = {
        {"one candidate: no minutes", [](ProgressiveRun& r) { r.choice.CV_tot_minutes.reset(); }},
        {"progressive fell back to standard folds",
         [](ProgressiveRun& r) {
             r.choice.ProCV_R2_results.reset();
             r.choice.regCV_R2_results = Eigen::MatrixXd::Constant(5, 5, 0.8);
         }},
        {"standard without its table", [](ProgressiveRun& r) { r.settings.CV = "standard"; }},
        {"one fold divides by zero", [](ProgressiveRun& r) { r.settings.n_folds = 1; }},
        {"no evaluation counted",
         [](ProgressiveRun& r) { r.choice.ProCV_R2_results = nanMatrix(5, 5); }},
    };
    for (const Case& c : cases) {
        // A fresh run per case keeps one change from leaking into the next.
        ProgressiveRun run;
        c.change(run);
        EXPECT_FALSE(expected_minutes(run.settings, run.state, run.choice, 100.0).has_value()) << c.name;
    }
}

TEST(TimeEstimate, PrintedLines) {
    ProgressiveRun run;
    // The cost is taken for the average leaf: depth 2 gives 4 leaves, so 1000 / 4 = 250 rows. The
    // report must arrive at the same value for the printed seconds to match.
    const double C = leaf_cost_multiplier(1000 / 4.0, 10);
    const double seconds = *expected_minutes(run.settings, run.state, run.choice, C) * 60;
    const std::string whole = std::to_string(static_cast<long>(std::nearbyint(seconds)));
    // Keeps the rounded number at 59 or less, so the expected text can be worded in seconds.
    ASSERT_LT(seconds, 59.5);
    EXPECT_EQ(depth_choice_report(run.settings, run.state, run.choice),
              "Max depth chosen by progressive cross-validation: 2.\n"
              "Proceeding to train a Sarvo™ Tree with CV-optimized max depth of 2.\n"
              "Expected time to completion: ~" + whole + " seconds.\n");

    // The progressive table is still present, yet the estimate line must vanish because the
    // standard table was never set.
    run.settings.CV = "standard";
    run.settings.model_in_leaves = "adaptivenet";
    EXPECT_EQ(depth_choice_report(run.settings, run.state, run.choice),
              "Max depth chosen by cross-validation: 2.\n"
              "Proceeding to train an AdaptiveNet Tree with CV-optimized max depth of 2.\n")
        << "no standard table: no estimate";
    run.settings.verboseCV = 0;
    EXPECT_EQ(depth_choice_report(run.settings, run.state, run.choice), "");
}

}  // namespace
