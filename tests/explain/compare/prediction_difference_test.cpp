// The prediction difference and what the report makes of it: the truncation notices, the effects of
// the differences (the shared leaf's slopes, Shapley values for different leaves, none beyond the
// explainer's budget), the comparison table and the prediction-difference sentence.
#include "explain/compare/prediction_difference.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "compare_fixture.hpp"
#include "explain/compare/comparison_table.hpp"
#include "explain/compare/difference_effects.hpp"
#include "explain/explain_fixture.hpp"
#include "explain/explanation_entry.hpp"
#include "model/shared_routines.hpp"
#include "support/chart_harness.hpp"

namespace {

using namespace korva_free;
using korva_free::explain::ComparisonInputs;
namespace kx = korva_test::explain;

// Stands for a missing value twice below: as feature c of the first profile, and as a first
// prediction that could not be computed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The map merely views the list's buffer. Returning an owning vector copies the numbers out, so a
// temporary list such as vec({2.0, 0.0, 1.0}) may be passed.
Eigen::VectorXd vec(const std::vector<double>& v) {
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// What one run yields: the opened inputs, the computed difference, and the text that
// prediction_difference printed, without the title that open_comparison wrote before it.
struct Section {
    ComparisonInputs c;
    explain::PredictionDifference d;
    std::string printed;
};

// Opens the comparison and computes the difference on one local stream. The returned inputs
// outlive that stream, so their output pointer is cleared and must not be used for printing
// afterwards.
Section run(kx::Model& m, const Eigen::VectorXd& x1, const Eigen::VectorXd& x2, const std::string& mode = "report") {
    std::ostringstream capture;
    Section r{explain::open_comparison(m.settings, m.state, x1, x2, {.mode = mode}, capture), {}, {}};
    // The length is taken between the two calls, so that cutting the text here leaves exactly what
    // the second call adds.
    const std::size_t title = capture.str().size();
    r.d = explain::prediction_difference(m.settings, m.state, r.c);
    r.printed = capture.str().substr(title);
    r.c.out = nullptr;  // the stream ends here
    return r;
}

// The depth-1 test tree: x0 <= 0 goes to leaf 2 (1 + left·x), else to leaf 3 (−0.5 + right·x).
kx::Model tree() { return kx::tree_model(kx::uniform_rows(40, 3, 5), vec({2.0, 0.0, 1.0}), vec({0.0, 3.0, -1.0})); }

// The first profile has x0 = -0.5 and lands in leaf 2. The second has x0 = 0.5 and lands in leaf
// 3, where -0.5 + 3·0.9 - 1·0.1 = 2.1. Bounds set on node 2 therefore touch the first prediction
// alone, while those set on the state can reach both.
TEST(PredictionDifference, TruncationNoticesAndUntruncatedPredictions) {
    struct Case {
        const char* name;
        // Edits the freshly built tree before it is used, either at leaf 2 or for the whole model.
        std::function<void(kx::Model&)> set_bounds;
        std::string
            notice;  // of the first profile (prediction 1 + 2·(−0.5) + 1·0.8 = 0.8; the second's is 2.1); empty: none
        // The first profile's prediction before any bound is applied. It is not read when the
        // notice is empty, so the 0.0 of the first case carries no meaning.
        double untruncated;
        // True just for the user's upper bound of 0.25, which cuts 2.1 as well as 0.8. The user's
        // lower bound of 1.50 raises 0.8 but leaves 2.1 alone.
        bool second_truncated = false;
    };
    // When a leaf bound and a user bound both apply, the tighter one is named: 0.25 wins over
    // 0.50. On a tie at 1.50 the user's is named. In the last case Ymax_root equals the prediction
    // of 0.8, so the value does not change, yet the notice is still expected; the second profile's
    // prediction is not expected to count as truncated there.
    const Case cases[] = {
        {"no bound reached", [](kx::Model&) {}, "", 0.0},
        {"the leaf's upper bound", [](kx::Model& m) { kx::node_with_id(*m.state.root, 2)->yUB = 0.5; },
         "ℹ️ The first profile's prediction was truncated at the calculated leaf upper bound (0.50).", 0.8},
        {"the user's upper bound, below the leaf's",
         [](kx::Model& m) {
             kx::node_with_id(*m.state.root, 2)->yUB = 0.5;
             m.state.y_UB = 0.25;
         },
         "ℹ️ The first profile's prediction was truncated at the user-defined upper bound of 0.25.", 0.8, true},
        {"a leaf bound equal to the user's: the user's is named",
         [](kx::Model& m) {
             kx::node_with_id(*m.state.root, 2)->yLB = 1.5;
             m.state.y_LB = 1.5;
         },
         "ℹ️ The first profile's prediction was truncated at the user-defined lower bound of 1.50.", 0.8},
        {"a prediction on a bound without clipping is reported", [](kx::Model& m) { m.state.Ymax_root = 0.8; },
         "ℹ️ The first profile's prediction was truncated at the training maximum (0.80).", 0.8},
    };
    for (const Case& k : cases) {
        // A new tree for each case, because set_bounds changes it in place and a bound left over
        // from one case would alter the next.
        kx::Model m = tree();
        k.set_bounds(m);
        // The mode may change the printed text but not the numbers, so the same checks on leaves,
        // flags and differences run in both.
        for (const std::string mode : {"report", "summary"}) {
            const Section r = run(m, vec({-0.5, 0.0, 0.8}), vec({0.5, 0.9, 0.1}), mode);
            EXPECT_EQ(r.d.leaf_x1, 2) << k.name;
            EXPECT_EQ(r.d.leaf_x2, 3) << k.name;
            EXPECT_EQ(r.d.pred_x1_truncated, !k.notice.empty()) << k.name;
            EXPECT_EQ(r.d.pred_x2_truncated, k.second_truncated) << k.name;
            // Exact equality is intended: the difference must be that of the two reported
            // predictions, after truncation.
            EXPECT_EQ(r.d.pred_delta, r.d.pred_x1 - r.d.pred_x2) << k.name;
            if (k.notice.empty()) {
                // Without truncation the optional stays empty instead of repeating pred_delta, so
                // readers can use its presence as the signal.
                EXPECT_FALSE(r.d.pred_delta_UNtruncated_float) << k.name;
            } else {
                EXPECT_DOUBLE_EQ(*r.d.pred_x1_UNtruncated, k.untruncated) << k.name;
                // A second profile that was not truncated has no untruncated value of its own,
                // hence the fallback to its plain prediction. With the user's bound of 0.25 both
                // are cut and the plain difference is 0, while the untruncated one is 0.8 - 2.1 =
                // -1.3.
                EXPECT_DOUBLE_EQ(*r.d.pred_delta_UNtruncated_float,
                                 k.untruncated - r.d.pred_x2_UNtruncated.value_or(r.d.pred_x2))
                    << k.name;
            }
            // Summary mode prints nothing at all. Otherwise the notice must stand on a line of its
            // own; for the empty notice the text searched for becomes two newlines in a row, so
            // that case also checks that no blank line is left behind.
            if (mode == "summary")
                EXPECT_EQ(r.printed, "") << k.name;
            else
                EXPECT_EQ(contains(r.printed, "\n" + k.notice + "\n"), !k.notice.empty()) << k.name << r.printed;
        }
    }
}

// Both profiles have x0 below 0 and no bound is set, so no notice mixes with the heading and the
// whole text can be compared. The rule has 32 dashes, one for each character of the heading with
// the emoji counted as one, not one for each byte.
TEST(PredictionDifference, HeadingAndIntroductionOutsideSummaryMode) {
    kx::Model m = tree();
    EXPECT_EQ(run(m, vec({-0.5, 0.0, 0.8}), vec({-0.4, 0.2, 0.1})).printed,
              "\n🔸 Prediction Difference Analysis\n" + std::string(32, '-') +
                  "\nIn this section we compare head-to-head the two requested profiles and relate them to their "
                  "predictions.\nThe table below shows how their differences in attributes affect their model "
                  "predictions.\n");
}

// Depth 0: each effect is the slope in the predictors' units times the difference of the filled values,
// and the effects add up to the prediction difference.
TEST(DifferenceEffects, ARootModelsEffectsAreItsSlopesTimesTheDifferences) {
    const korva_test::compare::Data data = korva_test::compare::numeric_data();
    KORVARegressor model = korva_test::compare::fitted(data, 0);
    // The check below reads the slopes from the root node, which holds just when the fitted tree
    // has no split.
    ASSERT_EQ(model.tree_depth, 0);
    const Eigen::VectorXd x1 = vec({0.5, 1.0, 0.3, -0.2, 1.1}), x2 = vec({-0.4, 0.6, 0.9, 0.1, 1.2});
    std::ostringstream quiet;
    // The regressor is passed twice because it serves as both the settings and the fitted state;
    // the hand-made models below keep these apart.
    const ComparisonInputs c = explain::open_comparison(model, model, x1, x2, {.mode = "detailed"}, quiet);
    const explain::PredictionDifference d = explain::prediction_difference(model, model, c);
    const explain::DifferenceEffects e = explain::difference_effects(model, model, c, d);
    ASSERT_TRUE(e.same_leaf);
    // Within one leaf the slopes explain the difference fully, so no Shapley values are computed.
    ASSERT_FALSE(e.shap);
    const Node& root = *model.root;
    // Starting from zero gives an effect of 0 to predictors that are not listed in nc_ix. The
    // slopes are read from position k + 1, since a constant term at position 0 would cancel in the
    // difference of two predictions.
    Eigen::VectorXd expected = Eigen::VectorXd::Zero(5);
    for (std::size_t k = 0; k < root.nc_ix->size(); ++k)
        expected((*root.nc_ix)[k]) =
            (*root.betas_orig)(static_cast<Eigen::Index>(k) + 1) * (x1((*root.nc_ix)[k]) - x2((*root.nc_ix)[k]));
    EXPECT_EQ(e.delta_feat_contributions, expected);
    // The sum needs a tolerance, unlike the effects above, because the predictions are computed
    // along another path and round differently.
    EXPECT_NEAR(e.delta_feat_contributions.sum(), d.pred_x1 - d.pred_x2, 1e-12);
    const Table table = explain::profile_comparison_table(c, d, e);
    // Just the kept features have a row of their own. A plus sign is added for a positive effect,
    // while a negative number brings its own sign and 0 gets none.
    for (Eigen::Index j : e.selection.kept()) {
        const double effect = expected(j);
        EXPECT_TRUE(contains(table.to_string(), (effect > 0 ? "+" : "") + model::smart_round_str(effect)))
            << table.to_string();
    }
    EXPECT_TRUE(contains(quiet.str(), "ℹ️ The two profiles belong to the same leaf in the decision tree.\n"));
}

// Effects 6, 3 and 1 at half the total: one row, then the two others with their 40 %.
TEST(DifferenceEffects, TheTableOfEffects631AtHalf) {
    // With slopes 6, -3 and 1 and profile differences of 1, -1 and 1, the effects are 6, 3 and 1.
    // The predictions are 1 + 6 + 1 = 8 and 1 - 3 = -2, so the effects add up to the gap of 10.
    kx::Model m = kx::linear_model(kx::uniform_rows(30, 3, 9), 1.0, vec({6.0, -3.0, 1.0}));
    std::ostringstream quiet;
    const ComparisonInputs c =
        explain::open_comparison(m.settings, m.state, vec({1.0, 0.0, 1.0}), vec({0.0, 1.0, 0.0}), {.prop_explained = 0.5}, quiet);
    const explain::PredictionDifference d = explain::prediction_difference(m.settings, m.state, c);
    const explain::DifferenceEffects e = explain::difference_effects(m.settings, m.state, c, d);
    EXPECT_EQ(e.delta_feat_contributions, vec({6.0, 3.0, 1.0}));
    // The largest effect alone covers 6 of 10, which reaches the requested half, so selection
    // stops after one feature and leaves out 4 of 10.
    EXPECT_EQ(e.selection.k, 1);
    EXPECT_DOUBLE_EQ(e.prop_left_out, 0.4);
    EXPECT_EQ(explain::profile_comparison_table(c, d, e).to_string(),
              "                Profile 1 Profile 2       Effect\n"
              "x0                   1.00         0        +6.00\n"
              "2 other factors                      +4.00 (40%)\n"
              "Prediction           8.00     -2.00       +10.00");
    // The percentage is taken relative to the size of the second prediction: 10 / |-2| gives
    // +500%. Dividing by -2 itself would report a rise as negative.
    EXPECT_EQ(explain::prediction_difference_sentence(c, d, e, explain::narrative_predictions(d)),
              "Takeaway: The first profile's prediction (8.00) is higher (+500%) than that of the second (-2.00). This "
              "outcome is influenced by higher x0 (⬆), which increases the first prediction by 6.00.");
}

// The profiles fall on both sides of the split, where intercept and slopes differ, so no single
// set of slopes can explain the gap. Each profile gets its own Shapley values and the effects are
// their difference.
TEST(DifferenceEffects, DifferentLeavesTakeTheDifferenceOfTheShapleyValues) {
    kx::Model m = tree();
    std::ostringstream quiet;
    const ComparisonInputs c = explain::open_comparison(m.settings, m.state, vec({-0.5, 0.0, 0.8}), vec({0.5, 0.2, 0.1}), {}, quiet);
    const explain::PredictionDifference d = explain::prediction_difference(m.settings, m.state, c);
    const explain::DifferenceEffects e = explain::difference_effects(m.settings, m.state, c, d);
    ASSERT_FALSE(e.same_leaf);
    // Must hold before the next line reads through the optional.
    ASSERT_TRUE(e.shap);
    EXPECT_EQ(e.delta_feat_contributions, e.shap->x1.values - e.shap->x2.values);
    // Both explanations share the explainer's base value: the effects add up to the difference.
    EXPECT_NEAR(e.delta_feat_contributions.sum(), d.pred_delta, 1e-12);
}

// The two profiles differ in x0 alone, the split variable, which is enough to send them to
// different leaves. With 250 features no Shapley values are produced, and the result must say that
// effects are unavailable instead of offering zeros.
TEST(DifferenceEffects, DifferentLeavesBeyondTheExplainersBudgetHaveNoEffects) {
    Eigen::VectorXd left = Eigen::VectorXd::Zero(250), right = Eigen::VectorXd::Zero(250);
    left(1) = 1.0;
    kx::Model m = kx::tree_model(kx::uniform_rows(30, 250, 3), left, right);
    Eigen::VectorXd x1 = Eigen::VectorXd::Constant(250, 0.1), x2 = x1;
    x1(0) = -0.5;
    for (const std::string mode : {"report", "summary"}) {
        std::ostringstream capture;
        const ComparisonInputs c = explain::open_comparison(m.settings, m.state, x1, x2, {.mode = mode}, capture);
        const explain::PredictionDifference d = explain::prediction_difference(m.settings, m.state, c);
        // Measured after the prediction difference has printed its part, so the comparison below
        // sees just the warning from difference_effects.
        const std::size_t before = capture.str().size();
        const explain::DifferenceEffects e = explain::difference_effects(m.settings, m.state, c, d);
        EXPECT_FALSE(e.available());
        EXPECT_FALSE(e.shap);
        EXPECT_EQ(capture.str().substr(before),
                  mode == "summary"
                      ? ""
                      : "\n⚠️ Requested profiles fall in different leaves, and the number of features "
                        "exceeds 250, more than what SHAP explainer can handle.\n");
    }
}

// The sentence on hand-set predictions and effects of two features a (categorical) and b.
struct Narrative {
    double pred_x1, pred_x2;
    // In the order a, b, c. The effects are set by hand and need not add up to the difference of
    // the predictions.
    std::vector<double> effects;
    // When set, the first profile counts as truncated from this value; the second is never
    // truncated here.
    std::optional<double> pred_x1_UNtruncated{};
    std::string mode = "report";
};

// Fills in by hand the inputs that the sentence needs, with no model behind them. The values fix
// the wording: a is categorical and reads "being 'red' instead of 'blue'", b is 2 against 1 and
// reads "higher", and c is NaN in the first profile and reads "missing".
std::string sentence(const Narrative& n) {
    ComparisonInputs c;
    c.mode = explain::checked_mode(n.mode);
    c.colnamesX = {"a", "b", "c"};
    c.p = 3;
    c.catvar = std::vector<int>{0};
    c.cat_cols = {"a"};
    c.x1_array = {"red", 2.0, kNaN};
    c.x2_array = {"blue", 1.0, 4.0};
    explain::PredictionDifference d;
    d.pred_x1 = n.pred_x1;
    d.pred_x2 = n.pred_x2;
    d.pred_delta = n.pred_x1 - n.pred_x2;
    // The flag, the value and the untruncated difference are set together, as
    // prediction_difference leaves them for a truncated first profile.
    if (n.pred_x1_UNtruncated) {
        d.pred_x1_truncated = true;
        d.pred_x1_UNtruncated = n.pred_x1_UNtruncated;
        d.pred_delta_UNtruncated_float = *n.pred_x1_UNtruncated - n.pred_x2;
    }
    explain::DifferenceEffects e{.delta_feat_contributions = vec(n.effects)};
    // The selection must be filled before the sentence is built. A share of 1.0 keeps the cut-off
    // from hiding a factor that the case expects to see.
    e = explain::select_effects(std::move(e), 1.0);
    return explain::prediction_difference_sentence(c, d, e, explain::narrative_predictions(d));
}

// Covers how the sentence picks its numbers and words: percentage or plain difference, "slightly"
// or not, which factors are named, and whether truncated predictions are replaced.
TEST(ComparisonTable, ThePredictionDifferenceSentence) {
    struct Case {
        const char* name;
        Narrative n;
        std::string expected;
    };
    const std::string intro = "Takeaway: The first profile's prediction (";
    // 0.25 / 10 is 2.5%, which rounds to 2. A second prediction of 0 allows no percentage, so the
    // difference is shown. 1 / 1e-20 is 1e22 percent, too large for a 64-bit integer. A factor of
    // -1 cannot explain a rise of 2, so the second sentence is dropped. Truncated, 10 is below
    // 10.5, but 13 is above it, so the untruncated 2.5 / 10.5 = 24% is told; 11 and 12 both exceed
    // 10, so the truncated numbers stay.
    const Case cases[] = {
        {"a tie rounds to even, and below 10 % is slight",
         {10.25, 10.0, {0.15, 0.1, 0.0}},
         intro + "10.25) is slightly higher (+2%) than that of the second (10.00). This outcome is influenced by a "
                 "being 'red' instead of 'blue' (⬆) and higher b (⬆), which together increase the first prediction by "
                 "0.25."},
        {"exactly 10 % is not slight",
         {11.0, 10.0, {1.0, 0.0, 0.0}},
         intro + "11.00) is higher (+10%) than that of the second (10.00). This outcome is influenced by a being "
                 "'red' instead of 'blue' (⬆), which increases the first prediction by 1.00."},
        {"lower, three relevant factors",
         {9.75, 10.0, {-0.1, -0.1, -0.05}},
         intro + "9.75) is slightly lower (-2%) than that of the second (10.00). This outcome is influenced by a "
                 "being 'red' instead of 'blue' (⬇), higher b (⬇), and missing c (⬇), which together reduce the first "
                 "prediction by 0.25."},
        {"a second prediction of 0 shows the first",
         {5.0, 0.0, {0.0, 5.0, 0.0}},
         intro + "5.00) is slightly higher (+5.00) than that of the second (0). This outcome is influenced by higher b "
                 "(⬆), which increases the first prediction by 5.00."},
        {"a second prediction near 0 gives a percentage beyond the integers, written in full",
         {1.0, 1e-20, {1.0, 0.0, 0.0}},
         intro + "1.00) is higher (+10000000000000000000000%) than that of the second (1.00e-20). This outcome is "
                 "influenced by a being 'red' instead of 'blue' (⬆), which increases the first prediction by 1.00."},
        {"no listed factor of the difference's sign",
         {12.0, 10.0, {-1.0, 0.0, 0.0}},
         intro + "12.00) is higher (+20%) than that of the second (10.00)."},
        {"truncation flips the sign",
         {10.0, 10.5, {2.0, 0.5, 0.0}, 13.0},
         intro + "13.00) is higher (+24%) than that of the second (10.50), if we ignore prediction truncation. This "
                 "outcome is influenced by a being 'red' instead of 'blue' (⬆) and higher b (⬆), which together "
                 "increase the first prediction by 2.50."},
        {"a truncation that keeps the sign changes nothing",
         {11.0, 10.0, {1.0, 0.0, 0.0}, 12.0},
         intro + "11.00) is higher (+10%) than that of the second (10.00). This outcome is influenced by a being "
                 "'red' instead of 'blue' (⬆), which increases the first prediction by 1.00."},
        {"equal predictions",
         {10.0, 10.0, {1.0, -1.0, 0.0}},
         "The second profile, despite not being identical to the first profile, is close enough to warrant the same "
         "prediction."},
        {"no prediction for the first profile",
         {kNaN, 10.0, {0.0, 0.0, 0.0}},
         "Takeaway: A prediction could not be computed for the first profile, so the two predictions cannot be "
         "compared."},
        {"summary mode",
         {11.0, 10.0, {1.0, 0.0, 0.0}, std::nullopt, "summary"},
         "🔸 The first profile's prediction (11.00) is higher (+10%) than that of the second (10.00). This outcome is "
         "influenced by a being 'red' instead of 'blue' (⬆), which increases the first prediction by 1.00."},
    };
    for (const Case& k : cases) EXPECT_EQ(sentence(k.n), k.expected) << k.name;
}

// Both profiles are in leaf 2 with predictions 0.8 and 1 - 0.4 + 0.3 = 0.9, and both are cut to
// 0.5. The effects of -0.60 and +0.50 add up to -0.10, which matches the row without truncation
// and not the difference of 0 in the row above it. The feature x1, equal in both profiles, comes
// last with effect 0.
TEST(ComparisonTable, TruncatedPredictionsGetARowWithoutTruncation) {
    kx::Model m = tree();
    kx::node_with_id(*m.state.root, 2)->yUB = 0.5;
    std::ostringstream quiet;
    const ComparisonInputs c = explain::open_comparison(m.settings, m.state, vec({-0.5, 0.0, 0.8}), vec({-0.2, 0.0, 0.3}), {}, quiet);
    const explain::PredictionDifference d = explain::prediction_difference(m.settings, m.state, c);
    const explain::DifferenceEffects e = explain::difference_effects(m.settings, m.state, c, d);
    ASSERT_TRUE(e.same_leaf);
    EXPECT_TRUE(d.pred_x1_truncated && d.pred_x2_truncated);
    EXPECT_EQ(explain::profile_comparison_table(c, d, e).to_string(),
              "                            Profile 1 Profile 2 Effect\n"
              "x0                              -0.50     -0.20  -0.60\n"
              "x2                               0.80      0.30  +0.50\n"
              "x1                                  0         0      0\n"
              "Prediction                       0.50      0.50      0\n"
              "Prediction (w/o truncation)      0.80      0.90  -0.10");
}

}  // namespace
