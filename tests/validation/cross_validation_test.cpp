// Depth selection end to end on prepared working matrices: the trees grown and the depths scored by
// standard and progressive cross-validation, their printed blocks at each verbosity, the early stop
// at high accuracy, time-series folds, the fall-backs, the errors and scores that are not finite, and
// what the outcome changes (nothing on the model until the training driver applies it).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"
#include "platform/clock/clock.hpp"
#include "validation/cv_data.hpp"
#include "validation/depth_selection.hpp"

using namespace korva_free;
using namespace korva_free::validation;
using korva_test::prepared_fit;
using korva_test::Target;

namespace {

// The search resumes one character after each hit, so overlapping hits count separately: "aa"
// occurs twice in "aaa". A piece that does not occur gives 0.
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// What one selection run leaves to check: the returned choice, and all the text written to the
// stream that was passed in.
struct Outcome {
    DepthChoice choice;
    std::string out;
};

// Runs the selection on the whole matrix's own sort orders, so the tests using it take the path
// where fold trees share those orders. The settings and the state come in through a const
// reference, so a test can run the same fixture again or change one setting between runs.
Outcome run(const korva_test::PreparedFit& f) {
    const clock::TestClock fixed("2024-03-05", 1000.0);  // every duration reads 0
    std::ostringstream capture;
    // The text starts empty and is filled in on the next line, because the stream is complete only
    // once choose_depth has returned.
    Outcome r{choose_depth(f.settings, f.state, f.dataset, tree::sorted_index(f.dataset), f.trunc_list, capture), ""};
    r.out = capture.str();
    return r;
}

// Equal to the last bit, NaN cells included.
bool same_cells(const std::optional<Eigen::MatrixXd>& a, const std::optional<Eigen::MatrixXd>& b) {
    // A table present on one side only is a difference; two absent tables are equal. After these
    // two checks both optionals hold a matrix and can be dereferenced.
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    // The sizes are compared first because Eigen's element-wise comparison needs equal dimensions.
    // NaN is unequal to itself, so a cell missing on both sides needs the second clause to count
    // as a match.
    return a->rows() == b->rows() && a->cols() == b->cols() &&
           (a->array() == b->array() || (a->array().isNaN() && b->array().isNaN())).all();
}

// A fold tree grows on the whole matrix's rows and sort orders when those orders fit the matrix, and on
// a copy of the fold with its own orders otherwise: both give the same trees, pruned trees and scores.
TEST(DepthSelection, FoldTreesOnTheWholeMatrixEqualTreesOnAFoldCopy) {
    // Both drivers go through the comparison, since each fills its own tables: standard the regCV
    // one, progressive the ProCV ones.
    for (const char* cv : {"standard", "Pro"}) {
        SCOPED_TRACE(cv);
        const auto f = prepared_fit(korva_test::regression_dataset(400, 4, Target::piecewise),
                                    {.CV = cv, .n_folds = 5, .depth_list = std::vector<int>{0, 1, 2, 3},
                                     .verboseCV = 3});
        // The printed text contains elapsed seconds, so the two outputs can be compared as strings
        // only while the clock stands still.
        const clock::TestClock fixed("2024-03-05", 1000.0);
        std::ostringstream whole_out, copy_out;
        const DepthChoice whole =
            choose_depth(f.settings, f.state, f.dataset, tree::sorted_index(f.dataset), f.trunc_list, whole_out);
        // The empty sort orders do not fit the matrix, which sends this second run down the
        // fold-copy path. All other arguments are the same as in the first run.
        const DepthChoice copy = choose_depth(f.settings, f.state, f.dataset, {}, f.trunc_list, copy_out);
        EXPECT_EQ(whole_out.str(), copy_out.str());
        EXPECT_EQ(whole.depth, copy.depth);
        EXPECT_TRUE(same_cells(whole.regCV_R2_results, copy.regCV_R2_results));
        EXPECT_TRUE(same_cells(whole.ProCV_R2_results, copy.ProCV_R2_results));
        EXPECT_TRUE(same_cells(whole.ProCV_R2_results_GT, copy.ProCV_R2_results_GT));
        EXPECT_TRUE(same_cells(whole.ProCV_R2_results_both, copy.ProCV_R2_results_both));
        EXPECT_TRUE(same_cells(whole.ProCV_R2_results_psi01, copy.ProCV_R2_results_psi01));
        // same_cells accepts two absent tables, so without this line the comparisons above would
        // also pass if neither run had produced a score.
        EXPECT_TRUE(whole.regCV_R2_results || whole.ProCV_R2_results);
    }
}

// The heading counts 5 folds times 4 depths as 20 models, yet one tree per fold is grown. Depths 1
// and 2 are scored by pruning the depth-3 tree, which the printed lines and the full score table
// show together.
TEST(StandardCV, GrowsOneTreePerFoldAtTheLargestDepthAndPrunesIt) {
    const auto f = prepared_fit(korva_test::regression_dataset(400, 4, Target::piecewise),
                                {.CV = "standard", .n_folds = 5, .depth_list = std::vector<int>{0, 1, 2, 3},
                                 .verboseCV = 3});
    const Outcome r = run(f);
    // rfind with start position 0 can match only at the beginning, so a result of 0 means that the
    // output starts with this text. The bar is 40 cells wide, so the first of five folds fills 8
    // of them.
    EXPECT_EQ(r.out.rfind("  > Standard CV started.\n   - Number of folds: 5\n   - Depths to test: [0, 1, 2, 3]\n"
                          "   - Total models to fit: 20\n\n    Fold 1, testing depth 0\n    Fold 1, testing depth 3\n"
                          "    Fold 1 finished in 0.0 seconds.\n    Progress: [████████",
                          0),
              0u)
        << r.out;
    EXPECT_EQ(count(r.out, "testing depth 3"), 5u) << "one tree per fold, grown at depth 3";
    EXPECT_EQ(count(r.out, "testing depth 0"), 5u);
    EXPECT_EQ(count(r.out, "testing depth 1") + count(r.out, "testing depth 2"), 0u) << "pruned depths print nothing";
    EXPECT_NE(r.out.find("\n > Standard CV completed. Time elapsed: 0.0 seconds.\n\n"), std::string::npos);

    // The optionals are dereferenced below, so the test has to end here if one is empty.
    ASSERT_TRUE(r.choice.regCV_R2_results && r.choice.CV_mean_scores && r.choice.R2);
    // Rows are folds and columns are positions in the depth list.
    EXPECT_EQ(r.choice.regCV_R2_results->rows(), 5);
    EXPECT_EQ(r.choice.regCV_R2_results->cols(), 4);
    EXPECT_FALSE(r.choice.regCV_R2_results->array().isNaN().any());
    const Eigen::Index column = r.choice.depth;  // depths 0…3 sit in columns 0…3
    // The score tables hold error ratios, where lower is better; the reported R² is one minus the
    // mean ratio of the chosen depth.
    EXPECT_NEAR(r.choice.R2->R2_CV_Avg, 1.0 - (*r.choice.CV_mean_scores)[column], 1e-12);
    EXPECT_EQ(r.choice.R2->fold_R2.size(), 5u);
    // Average number of training rows: each of the five folds trains on four fifths of the 400
    // rows.
    EXPECT_EQ(r.choice.n_root_cv_avg, 320);
    EXPECT_EQ(r.choice.R2->n_text, "320");
    EXPECT_FALSE(r.choice.n_in_folds) << "fold sizes are kept in time-series mode only";
    EXPECT_FALSE(r.choice.ProCV_R2_results);
    EXPECT_GT(r.choice.depth, 0) << "two regimes need a split";
}

// All five depths are scored in folds 1 and 2, and one is dropped after each fold from the second
// on: 5 + 5 + 4 + 3 + 2 = 19 evaluations, against 5 × 5 = 25 for standard cross-validation.
TEST(ProgressiveCV, FiveDepthsTakeNineteenEvaluationsOnFiveTrees) {
    const auto f = prepared_fit(korva_test::regression_dataset(500, 4, Target::piecewise),
                                {.n_folds = 5, .depth_list = std::vector<int>{0, 1, 2, 3, 4}, .verboseCV = 3});
    const Outcome r = run(f);
    // Within a fold the lines run from depth 0 to the deepest tree and then downwards, in the
    // order 0, 4, 3.
    EXPECT_EQ(r.out.rfind("\n  > Progressive CV started. Less promising depths will be progressively discarded.\n"
                          "   - Number of folds: 5\n   - Depths to test: [0, 1, 2, 3, 4]\n"
                          "   - Total models to fit: 19 (instead of 25 with standard CV)\n\n    Fold 1, testing depth 0\n"
                          "    Fold 1, testing depth 4\n    Fold 1, testing depth 3\n",
                          0),
              0u)
        << r.out;
    // An early stop would cut folds short and make every count below wrong, so the test ends here
    // if one occurred.
    ASSERT_EQ(r.out.find("✨"), std::string::npos) << "no early stop on a noisy target";
    EXPECT_EQ(count(r.out, ", testing depth "), 19u);
    for (int fold = 1; fold <= 5; ++fold)
        EXPECT_EQ(count(r.out, "    Fold " + std::to_string(fold) + " finished in 0.0 seconds.\n"), 1u);
    // Removals follow folds 2, 3, 4 and 5, which leaves one survivor of the five depths.
    EXPECT_EQ(count(r.out, "has been removed."), 4u);
    EXPECT_EQ(count(r.out, "    Standings after "), 4u);
    EXPECT_NE(r.out.find("\n > Progressive CV completed. Time elapsed: 0.0 seconds.\n\n"), std::string::npos);

    ASSERT_TRUE(r.choice.ProCV_R2_results && r.choice.ProCV_R2_results_GT && r.choice.ProCV_R2_results_psi01 &&
                r.choice.ProCV_R2_results_both && r.choice.ProCV_R2_Final_results_byFold && r.choice.R2);
    // Scored cells per column: every depth in folds 1 and 2, then one depth fewer per fold.
    const Eigen::ArrayXXd present = 1.0 - r.choice.ProCV_R2_results->array().isNaN().cast<double>();
    // The array holds 1 for a scored cell and 0 for a NaN one, so its sums count evaluations, in
    // total and per fold.
    EXPECT_EQ(present.sum(), 19);
    EXPECT_EQ(present.row(0).sum(), 5);
    EXPECT_EQ(present.row(1).sum(), 5);
    EXPECT_EQ(present.row(4).sum(), 2);
    // The list keeps the depths eliminated on the way, not just the survivor.
    EXPECT_EQ(r.choice.depth_list_tested, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(r.choice.n_root_cv_avg, 400);
    EXPECT_TRUE(r.choice.CV_tot_minutes);
    // Each driver leaves the other's table unset, which tells a caller which of them ran.
    EXPECT_FALSE(r.choice.regCV_R2_results);
}

// A linear target without noise is fitted almost perfectly by the root alone, so the error ratio
// is below the 99% threshold as soon as the stop is tested, after the second fold.
TEST(ProgressiveCV, NoiselessLinearTargetStopsEarly) {
    auto f = prepared_fit(korva_test::regression_dataset(300, 3, Target::linear),
                          {.n_folds = 4, .depth_list = std::vector<int>{0, 1, 2, 3}, .verboseCV = 0});
    const Outcome r = run(f);
    // The early-stop line is printed even at verbosity 0, where it is the whole output.
    EXPECT_EQ(r.out, "✨ High-accuracy threshold (99%+) met. CV stopped after 2 folds (out of 4).\n");
    EXPECT_EQ(r.choice.depth, 0) << "the first depth is already almost perfect";
    ASSERT_TRUE(r.choice.R2 && r.choice.ProCV_R2_results && r.choice.ProCV_R2_Final_results_byFold);
    EXPECT_GT(r.choice.R2->R2_CV_Avg, 0.99);
    // Only the folds that ran contribute an R², so the list is shorter than n_folds.
    EXPECT_EQ(r.choice.R2->fold_R2.size(), 2u);
    EXPECT_TRUE(r.choice.ProCV_R2_results->bottomRows(2).array().isNaN().all()) << "folds 3 and 4 never ran";
    // The stop came from the basic variant, so neither option is switched on and both fields stay
    // unset.
    EXPECT_FALSE(r.choice.truncGlobal);
    EXPECT_FALSE(r.choice.psi);
}

// Three depths on three folds take 3 + 3 + 2 = 8 evaluations instead of 9.
TEST(ProgressiveCV, ProgressBarsAndSummaryAtVerbosityOne) {
    const auto f = prepared_fit(korva_test::regression_dataset(300, 3, Target::piecewise),
                                {.n_folds = 3, .depth_list = std::vector<int>{0, 1, 2}, .verboseCV = 1});
    const Outcome r = run(f);
    std::string expected =
        "\n  > Progressive CV started. Less promising depths will be progressively discarded.\n"
        "   - Number of folds: 3\n   - Depths to test: [0, 1, 2]\n   - Total models to fit: 8 (instead of 9 with "
        "standard CV)\n";
    ASSERT_EQ(r.out.rfind(expected, 0), 0u) << r.out;
    // The filled cells are rounded down while the percentage is rounded to nearest: one third of
    // 40 cells gives 13 and 33%, two thirds give 26 and 67%. The carriage return lets each bar
    // overwrite the last.
    EXPECT_NE(r.out.find("    Progress: [█████████████                           ] 33%\r"), std::string::npos);
    EXPECT_NE(r.out.find("    Progress: [██████████████████████████              ] 67%\r"), std::string::npos);
    EXPECT_NE(r.out.find("    Progress: [████████████████████████████████████████] 100%\r"), std::string::npos);
    // The search is case-sensitive, so "Number of folds" in the heading does not match.
    EXPECT_EQ(r.out.find("Fold"), std::string::npos) << "no fold lines below verbosity 2";
    EXPECT_TRUE(r.out.ends_with("\n > Progressive CV completed. Time elapsed: 0.0 seconds.\n\n")) << r.out;
}

TEST(ProgressiveCV, TimeSeriesFoldsWeightTheirR2BySize) {
    auto f = prepared_fit(korva_test::regression_dataset(100, 2, Target::piecewise),
                          {.depth_list = std::vector<int>{0, 1, 2, 3, 4}, .TS = true, .verboseCV = 0});
    const Outcome r = run(f);
    // TimeSeriesSplit(5) on 100 rows: test blocks of 16 rows, the first training fold 16 + 4 rows.
    ASSERT_TRUE(r.choice.n_in_folds);
    // With 100 / 6 rounded down to 16 test rows per block, five blocks take 80 rows and leave 20
    // for the first training fold. Each later fold adds the 16 rows of the block before it.
    EXPECT_EQ(*r.choice.n_in_folds, (std::vector<int>{20, 36, 52, 68, 84}));
    EXPECT_EQ(r.choice.R2->n_text, "[20, 36, 52, 68, 84]");
    // The mean of the five training sizes: 260 / 5.
    EXPECT_EQ(r.choice.n_root_cv_avg, 52);
    EXPECT_FALSE(r.choice.ProCV_R2_results_GT) << "no option tables in time-series mode";
    const Eigen::VectorXd& byFold = *r.choice.ProCV_R2_Final_results_byFold;
    double weighted = 0, total = 0;
    // The weights are the training-fold sizes. A fold without a score is left out of both sums, so
    // it does not pull the average towards 0.
    for (int i = 0; i < 5; ++i)
        if (!std::isnan(byFold[i])) weighted += byFold[i] * (*r.choice.n_in_folds)[i], total += (*r.choice.n_in_folds)[i];
    EXPECT_NEAR(r.choice.R2->R2_CV_Avg, weighted / total, 1e-12);
}

TEST(ProgressiveCV, ListWithoutDepthZeroScoresEveryVariant) {
    const auto f = prepared_fit(korva_test::regression_dataset(300, 3, Target::piecewise),
                                {.depth_list = std::vector<int>{1, 2, 3}, .verboseCV = 0});
    const Outcome r = run(f);
    ASSERT_TRUE(r.choice.ProCV_R2_results_GT && r.choice.ProCV_R2_results_both);
    // Row 0 is the first fold, where no depth has been eliminated yet, so a NaN there would mean a
    // variant that was not scored. Later rows have NaN for dropped depths in any case.
    EXPECT_FALSE(r.choice.ProCV_R2_results_GT->row(0).array().isNaN().any());
    EXPECT_FALSE(r.choice.ProCV_R2_results_both->row(0).array().isNaN().any());
    // The choice is a depth, not a column: column 0 stands for depth 1 here.
    EXPECT_TRUE(r.choice.depth >= 1 && r.choice.depth <= 3);
}

TEST(DepthSelection, ShortcutsAndFallBacks) {
    // One candidate: progressive says so at every verbosity, standard returns it silently.
    auto f = prepared_fit(korva_test::regression_dataset(60, 3, Target::piecewise),
                          {.depth_list = std::vector<int>{2}, .verboseCV = 0});
    Outcome r = run(f);
    EXPECT_EQ(r.out, "    Only 1 depth considered (2).\n");
    EXPECT_EQ(r.choice.depth, 2);
    EXPECT_EQ(r.choice.depth_list_tested, std::vector<int>{2});
    // Nothing was cross-validated, so no duration is recorded.
    EXPECT_FALSE(r.choice.CV_tot_minutes);
    f.settings.CV = "standard";
    r = run(f);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.choice.depth, 2);

    // A first training fold of p + 1 rows hands over to standard folds.
    f = prepared_fit(korva_test::regression_dataset(8, 3, Target::piecewise),
                     {.depth_list = std::vector<int>{0, 1}, .verboseCV = 0});
    // Two depths on 8 rows give a first training fold of 4 rows, and 3 predictors make p + 1 = 4.
    // The limit is inclusive, so equality already triggers the hand-over.
    r = run(f);
    EXPECT_EQ(r.out.rfind("   train_set_size_1st_fold (4) ≤ p + 1 (4).\n   Running standard CV.\n", 0), 0u) << r.out;
    EXPECT_TRUE(r.choice.regCV_R2_results);
    EXPECT_FALSE(r.choice.ProCV_R2_results);
    EXPECT_EQ(r.choice.depth_list_tested, (std::vector<int>{0, 1}));
}

TEST(DepthSelection, SmallStandardFoldsAreSkipped) {
    auto f = prepared_fit(korva_test::regression_dataset(12, 3, Target::piecewise),
                          {.CV = "standard", .n_folds = 4, .depth_list = std::vector<int>{0, 1}, .TS = true,
                           .verboseCV = 0});
    const Outcome r = run(f);
    // TimeSeriesSplit(4) on 12 rows: training folds of 4, 6, 8 and 10 rows; p + 1 = 4.
    EXPECT_EQ(r.out, "    n (4) ≤ p + 1 (4) in this fold: skip\n");
    ASSERT_TRUE(r.choice.regCV_R2_results);
    // The skipped fold keeps its row in the table, filled with NaN, so row numbers still match
    // fold numbers. The second fold, with 6 rows against the limit of 4, is scored.
    EXPECT_TRUE(r.choice.regCV_R2_results->row(0).array().isNaN().all());
    EXPECT_FALSE(r.choice.regCV_R2_results->row(1).array().isNaN().any());
    // The size of the skipped fold is listed as well.
    EXPECT_EQ(r.choice.n_in_folds, (std::vector<int>{4, 6, 8, 10}));
}

// Covers two failures: more depths than rows (4 against 3), and a test block whose targets have no
// spread.
TEST(DepthSelection, Errors) {
    auto f = prepared_fit(korva_test::regression_dataset(3, 1, Target::piecewise),
                          {.depth_list = std::vector<int>{0, 1, 2, 3}, .verboseCV = 0});
    EXPECT_THROW(
        {
            try {
                run(f);
            } catch (const ValueError& e) {
                // The inner handler checks the message and rethrows, so that the surrounding
                // EXPECT_THROW still sees the exception and checks its type.
                EXPECT_STREQ(e.what(), "   Length of depth_list (=n_fold) must be ≤ n. May choose standard CV instead.");
                throw;
            }
        },
        ValueError);

    // Time-series folds test consecutive blocks: the last one's targets are all equal.
    f = prepared_fit(korva_test::regression_dataset(120, 2, Target::constant_tail),
                     {.depth_list = std::vector<int>{0, 1, 2, 3, 4}, .TS = true, .verboseCV = 0});
    // With 120 rows and five folds the test blocks have 20 rows. The error raised while scoring
    // the last block has to leave choose_depth unchanged.
    try {
        run(f);
        FAIL() << "no error";
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Constant y vector");
    }
}

TEST(DepthSelection, TheOutcomeIsAppliedByTheCaller) {
    auto f = prepared_fit(korva_test::regression_dataset(300, 3, Target::piecewise),
                          {.psi = 0.5, .depth_list = std::vector<int>{0, 1, 2}, .verboseCV = 0});
    f.settings.n_folds = 3;
    const Outcome r = run(f);
    EXPECT_EQ(f.settings.psi.as_double(), 0.5) << "the settings are read, never written";
    // An unset psi means that the configured 0.5 stays in force.
    ASSERT_TRUE(!r.choice.psi || *r.choice.psi == 0.1) << "psi changes only when leaf-mean averaging wins";

    KORVASettings settings = f.settings;
    KORVAState state;
    // A progressive run produces no CV_mean_scores, so this marker value shows whether applying
    // the choice overwrites fields that the run left unset.
    state.CV_mean_scores = Eigen::VectorXd::Ones(2);  // left by an earlier standard run
    apply_depth_choice(r.choice, settings, state);
    EXPECT_EQ(settings.max_depth, r.choice.depth);
    // Unset options fall back to what the settings held before: 0.5 for psi and false for global
    // truncation.
    EXPECT_EQ(settings.psi.as_double(), r.choice.psi.value_or(0.5));
    EXPECT_EQ(settings.truncGlobal, r.choice.truncGlobal.value_or(false));
    EXPECT_EQ(state.R2_CV_Avg, r.choice.R2->R2_CV_Avg);
    EXPECT_TRUE(state.ProCV_R2_results);
    EXPECT_EQ(*state.CV_mean_scores, Eigen::VectorXd::Ones(2)) << "not produced by this run: kept";
}

// A test fold of one row has no spread, so its scores are infinite or NaN; the choice says how much
// it rests on.
TEST(DepthSelection, ScoresThatAreNotFiniteAreReported) {
    // The row and fold counts together decide how many test folds end up with a single row.
    struct Case {
        const char* what;
        Eigen::Index n;
        int n_folds;
        std::string warning;  // empty: none
    };
    const std::string why =
        " (a prediction was NaN, or a test fold of one row has no spread to score against); ";
    // Thirteen rows in seven folds make six folds of two rows and one of one row. That one spoils
    // a score for each of the two depths, hence 2 of 14.
    const Case cases[] = {
        {"every fold of one row", 12, 12,
         "No fold score of the depth selection is a finite number" + why + "depth 0 was taken without a score."},
        {"one fold of one row among seven", 13, 7,
         "2 of the 14 fold scores of the depth selection are not finite numbers" + why +
             "depth 0 was chosen regardless."},
        {"folds of two rows or more", 12, 6, ""},
    };
    for (const Case& c : cases) {
        const auto f = prepared_fit(korva_test::regression_dataset(c.n, 1, Target::linear),
                                    {.CV = "standard", .n_folds = c.n_folds, .depth_list = std::vector<int>{0, 1},
                                     .verboseCV = 0});
        // The capture has to exist before the run to receive its warnings.
        CaptureWarnings warnings;
        run(f);
        const auto caught = warnings.caught();
        if (c.warning.empty()) {
            EXPECT_TRUE(caught.empty()) << c.what;
            continue;
        }
        // Exactly one warning per run, however many scores are affected; the assertion also
        // protects the indexing below.
        ASSERT_EQ(caught.size(), 1u) << c.what;
        EXPECT_EQ(caught[0].category, WarningCategory::Runtime) << c.what;
        EXPECT_EQ(caught[0].message, c.warning) << c.what;
    }
}

}  // namespace
