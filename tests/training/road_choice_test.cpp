// The road choice after the data preparation, its notices, and the depth-0 model of the roads that
// end with a single root linear model.
#include <gtest/gtest.h>

#include <cmath>

#include "fit_run.hpp"
#include "korva_free/korva_regressor.hpp"
#include "model/shared_routines.hpp"
#include "training/road_choice.hpp"
#include "training/root_model.hpp"
#include "training_data.hpp"

using namespace korva_free;
using korva_test::contains;
using korva_test::run_fit;
using training::Road;

namespace {

// The conditions overlap, so their order decides: n ≤ p + 1, then depth 0, then too few rows or a
// single fold, then several folds, and last the plain final tree. Most rows of the table also meet
// a later condition, so swapping two checks makes a row fail.
TEST(RoadChoice, FirstRoadThatAppliesInTheFixedOrder) {
    struct Case {
        const char* what;
        int n, p;
        std::optional<int> max_depth;
        int min_samples_split, n_folds;
        Road expected;
    };
    // With n = 4 and p = 3, 4 ≤ 4 selects the inline road even though depth 0 is set. With n = 5
    // that test fails and depth 0 wins, although 5 rows are also too few for a minimum of 9. Nine
    // rows against a minimum of 9 still cannot split, since the count must exceed it.
    const Case cases[] = {
        {"n = p + 1 beats depth 0 and folds", 4, 3, 0, 9, 5, Road::inline_root},
        {"n = p + 2 with depth 0", 5, 3, 0, 9, 5, Road::requested_depth0},
        {"too few rows beats folds", 9, 3, std::nullopt, 9, 5, Road::no_split},
        {"one fold", 40, 3, std::nullopt, 9, 1, Road::no_split},
        {"folds", 40, 3, 2, 9, 5, Road::cross_validation},
        {"no folds: the tree", 40, 3, 2, 9, 0, Road::final_tree},
    };
    for (const Case& c : cases)
        EXPECT_EQ(training::choose_road(c.n, c.p, c.max_depth, c.min_samples_split, c.n_folds), c.expected) << c.what;
}

TEST(RoadChoice, NoticesByRoadFamilyAndVerbosity) {
    // Each settings object is a separate value initialised from a temporary regressor, so it stays
    // valid after the temporary is gone.
    const KORVASettings sarvo = KORVARegressor({.min_samples_split = 9});
    const KORVASettings net = KORVARegressor({.min_samples_split = 9, .model_in_leaves = "AdaptiveNet"});
    const KORVASettings silent = KORVARegressor({.min_samples_split = 9, .verboseCV = 0});
    struct Case {
        const char* what;
        Road road;
        // A reference, so the settings objects above must outlive the table of cases.
        const KORVASettings& settings;
        int n;
        const char* expected;
    };
    // Setting verboseCV to 0 mutes the no-split notices but not the inline and depth-0 ones. The
    // no-split road has two texts: 9 rows against a minimum of 9 report the sample size, while 40
    // rows are enough and so the single fold is named. The cross-validation road adds no notice
    // here even when verbose.
    const Case cases[] = {
        {"inline", Road::inline_root, sarvo, 4, "n ≤ p + 1: fitting just a Sarvo model\n"},
        {"inline adaptive", Road::inline_root, net, 4, "n ≤ p + 1: fitting just an Adaptive Net model\n"},
        {"inline silent", Road::inline_root, silent, 4, "n ≤ p + 1: fitting just a Sarvo model\n"},
        {"depth 0", Road::requested_depth0, sarvo, 40,
         "Desired (or determined) max depth of 0: fitting just a Sarvo model.\n"},
        {"depth 0 silent", Road::requested_depth0, silent, 40,
         "Desired (or determined) max depth of 0: fitting just a Sarvo model.\n"},
        {"too few rows", Road::no_split, net, 9,
         "Sample size of 9 does not exceed 9 required to split.\n   Fitting just an Adaptive Net model.\n"},
        {"one fold", Road::no_split, sarvo, 40, "n_folds set to 1: Fitting just a Sarvo model.\n"},
        {"no split silent", Road::no_split, silent, 9, ""},
        {"cross-validation", Road::cross_validation, sarvo, 40, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(training::road_notice(c.road, c.settings, c.n), c.expected) << c.what;
    // Cross-validation can itself settle on depth 0; that case has its own notice, which does
    // follow the verbosity setting.
    EXPECT_EQ(training::depth0_after_cross_validation_notice(net), "(Fitting just an Adaptive Net model).\n");
    EXPECT_EQ(training::depth0_after_cross_validation_notice(silent), "");
    // The type of the setting matters, not just its value: a floating-point 1.0 is taken as given,
    // while the integer 1 and the automatic setting both give 1e-05.
    EXPECT_EQ(training::root_tolerance(0.001), 0.001);
    EXPECT_EQ(training::root_tolerance(auto_value), 1e-05);
    EXPECT_EQ(training::root_tolerance(1), 1e-05);  // an integer is no tolerance
    EXPECT_EQ(training::root_tolerance(1.0), 1.0);
}

// The lines between the data report and the closing report: what the road printed.
std::string road_lines(const std::string& out) {
    const std::string report = "  - Number of missing values: 0\n";
    // Needs a fit on complete data, since the start is computed from the zero-missing line, which
    // must therefore be in the output.
    const std::size_t start = out.find(report) + report.size();
    const std::size_t end = out.find("✅ Training complete.");
    // Silent runs print no closing report; the rest of the output is then returned, so unexpected
    // trailing text still shows up in the comparison.
    return out.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The depth-0 state every such road leaves.
void expect_depth0_model(const KORVARegressor& model, const Eigen::VectorXd& y, const std::string& what) {
    // Holds also for the cases that never asked for depth 0: the road writes the depth it ended
    // with back into the setting.
    EXPECT_EQ(model.max_depth, 0) << what;
    // A failed ASSERT returns from this helper only, before the dereferences below; the calling
    // loop goes on with its next case.
    ASSERT_TRUE(model.betas_LM && model.betas_LM_orig && model.SSE_LM && model.Y_hat_LM && model.keepEN_root) << what;
    // One intercept plus one slope per root predictor.
    EXPECT_EQ(model.betas_LM->size(), model.p_root + 1) << what;
    EXPECT_EQ(model.Y_hat_LM->size(), y.size()) << what;
    // The stored error sum must belong to the stored fitted values, so it is recomputed from them.
    EXPECT_DOUBLE_EQ(*model.SSE_LM, model::SSE(y, *model.Y_hat_LM)) << what;
    ASSERT_TRUE(model.YLB_root && model.YUB_root) << what;
    // The truncation bounds must enclose every fitted value; equality is allowed because a clipped
    // value lies on its bound.
    EXPECT_LE(*model.YLB_root, model.Y_hat_LM->minCoeff()) << what;
    EXPECT_GE(*model.YUB_root, model.Y_hat_LM->maxCoeff()) << what;
    ASSERT_NE(model.root, nullptr) << what;
    EXPECT_TRUE(is_terminal(*model.root)) << what;
    EXPECT_EQ(model.root->node_id, 1) << what;
    EXPECT_EQ(model.root->n, y.size()) << what;
}

TEST(DepthZeroRoads, EachRoadCompletesWithItsNoticesAndTheRootModel) {
    struct Case {
        const char* what;
        KORVAOptions options;
        int n, p;
        const char* notices;
    };
    // The sizes steer each case past the earlier roads. Six rows with one predictor clear the
    // inline limit of 2 but do not exceed the 6 needed to split. Four rows with three predictors
    // meet the inline limit exactly, and the silent variant of that case loses the truncation line
    // but keeps the inline notice.
    const Case cases[] = {
        {"requested depth 0", {.max_depth = 0}, 40, 3,
         "Desired (or determined) max depth of 0: fitting just a Sarvo model.\n"},
        {"n = p + 1", {}, 4, 3,
         "n ≤ p + 1: fitting just a Sarvo model\nFitting a depth-0 tree with truncation constant of 999\n"},
        {"one fold", {.CV = "standard", .n_folds = 1}, 40, 2, "n_folds set to 1: Fitting just a Sarvo model.\n"},
        {"too few rows to split", {}, 6, 1,
         "Sample size of 6 does not exceed 6 required to split.\n   Fitting just a Sarvo model.\n"},
        {"silent: only the inline notice", {.verboseCV = 0}, 4, 3, "n ≤ p + 1: fitting just a Sarvo model\n"},
        {"silent: nothing for one fold", {.CV = "standard", .n_folds = 1, .verboseCV = 0}, 40, 2, ""},
        {"adaptive net at depth 0", {.max_depth = 0, .model_in_leaves = "adaptive"}, 40, 3,
         "Desired (or determined) max depth of 0: fitting just an Adaptive Net model.\n"},
    };
    for (const Case& c : cases) {
        KORVARegressor model(c.options);
        const Eigen::MatrixXd X = korva_test::random_matrix(c.n, c.p);
        const Eigen::VectorXd y = korva_test::linear_target(X);
        const auto run = run_fit(model, X, y);
        // The streamed message is evaluated only when the expectation fails, so the error is
        // dereferenced only when there is one.
        EXPECT_FALSE(run.error) << c.what << ": " << *run.error;
        // Compares the whole stretch of text, so an additional or repeated notice fails as well as
        // a missing one.
        EXPECT_EQ(road_lines(run.out), c.notices) << c.what;
        expect_depth0_model(model, y, c.what);
    }
}

TEST(DepthZeroRoads, InlineFitOfTinySamplesIsTheMean) {
    KORVARegressor model;
    Eigen::MatrixXd X(2, 1);
    X << 0.5, 1.5;
    const Eigen::VectorXd y = Eigen::Vector2d(1.0, 4.0);
    const auto run = run_fit(model, X, y);
    EXPECT_FALSE(run.error);
    // The mean of 1 and 4 is 2.5 and the slope is zero. An exact line through the two points would
    // have slope 3 and intercept -0.5, so this shows that no slope was fitted.
    EXPECT_EQ(*model.betas_LM, Eigen::Vector2d(2.5, 0.0));
    EXPECT_EQ(model.keepEN_root, true);
    // The feature list exists but is empty, in line with the zero slope.
    EXPECT_TRUE(model.root->sarvo_feats->empty());
}

TEST(DepthZeroRoads, InlineBoundsWithoutRoomFallBackToTheTargetRange) {
    // Twenty rows with 19 predictors is the largest sample that still takes the inline road, as 20
    // ≤ 19 + 1.
    const Eigen::MatrixXd X = korva_test::random_matrix(20, 19);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    KORVARegressor model({.trunc_list = -5});
    const auto run = run_fit(model, X, y);
    EXPECT_FALSE(run.error);
    EXPECT_TRUE(contains(run.out, "Fitting a depth-0 tree with truncation constant of -5\n")) << run.out;
    // The notice prints the constant as the caller gave it, while the model ends up storing 0,
    // together with bounds equal to the smallest and largest target.
    EXPECT_EQ(model.trunc.repr(), "0");
    EXPECT_EQ(model.YLB_root, y.minCoeff());
    EXPECT_EQ(model.YUB_root, y.maxCoeff());
}

TEST(DepthZeroRoads, InlineFitClipsToTheCallersBoundsOverTheRootBounds) {
    const Eigen::MatrixXd X = korva_test::random_matrix(4, 3);
    const Eigen::VectorXd y = korva_test::linear_target(X);
    KORVARegressor model({.truncGlobal = true});
    const double above = 1e6;
    // The lower bound of one million is passed with the fit call and not as a model setting, and
    // lies far above the targets.
    const auto run = run_fit(model, X, y, {.y_LB = above});
    EXPECT_TRUE(contains(run.out, "Fitting a depth-0 tree with truncation constant of 999 and truncation at root range.\n"))
        << run.out;
    // The lower cap exceeds every upper bound: each fitted value becomes the upper bound, which is the
    // training maximum under global truncation; the stored bounds carry no cap.
    EXPECT_TRUE((model.Y_hat_LM->array() == y.maxCoeff()).all());
    EXPECT_LT(*model.YUB_root, above);
    // The stored upper bound keeps a margin above the largest target, so it is not the tighter
    // bound that the fitted values were clipped to.
    EXPECT_GT(*model.YUB_root, y.maxCoeff());
}

// With default options and 100 rows, no earlier road applies and the depth is left to the folds.
// The test checks that a depth is reported and stored, but not which one.
TEST(DepthZeroRoads, CrossValidationChoosesTheDepth) {
    KORVARegressor model;
    const Eigen::MatrixXd X = korva_test::random_matrix(100, 3);
    const auto run = run_fit(model, X, korva_test::linear_target(X));
    EXPECT_EQ(run.error, std::nullopt);
    EXPECT_TRUE(contains(run.out, "Max depth chosen by progressive cross-validation: "));
    EXPECT_TRUE(model.max_depth.has_value());
}

}  // namespace
