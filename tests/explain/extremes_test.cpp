// The extreme profiles: effects that add up to the gap to each extreme (leaf slopes in the same
// leaf, Shapley differences in another), the rows of the two-sided and one-sided tables, the
// untruncated row, and the fourth summary paragraph.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "explain/closest_profile.hpp"
#include "explain/contribution_marker.hpp"
#include "explain/extremes.hpp"
#include "explain/extremes_report.hpp"
#include "explain/key_factors.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "explain_fixture.hpp"
#include "model/settings.hpp"
#include "prediction/make_prediction.hpp"
#include "support/chart_harness.hpp"
#include "support/random_tree.hpp"

namespace {

using namespace korva_free;
namespace kx = korva_test::explain;

// A random depth-2 tree over five predictors with open bounds; the stored fitted values are its own.
kx::Model random_tree(std::uint32_t seed) {
    // Training rows are drawn with seed + 7, apart from the tree's own seed. The callback clears a
    // leaf's scaler, in line with scaling = "none".
    return kx::random_open_tree(model::settings_from({.max_depth = 2, .scaling = "none"}), seed,
                                korva_test::random_rows(90, 5, seed + 7), [](Node& leaf) { leaf.scaler.reset(); });
}

// Runs open_explanation, key_factors, closest_profile and extremes for 3 seeds, 6 profiles and 2
// sides, 36 sums in all. The arguments fix the order: extremes takes the results of the other
// three.
TEST(Extremes, EffectsAddUpToTheGapInTheSameLeafAndInAnother) {
    int same = 0, other = 0;
    for (const std::uint32_t seed : {3u, 11u, 19u}) {
        kx::Model m = random_tree(seed);
        // Seeds 3, 11 and 19 give 103, 111 and 119 here against 10, 18 and 26 for the training
        // rows, so the profiles are fresh draws.
        const Eigen::MatrixXd profiles = korva_test::random_rows(6, 5, seed + 100);
        for (Eigen::Index r = 0; r < profiles.rows(); ++r) {
            korva_test::ChartHarness h;
            std::ostringstream quiet;
            const explain::ExplainContext c = explain::open_explanation(
                m.settings, m.state, explain::flatten_profile(Eigen::VectorXd(profiles.row(r).transpose())),
                {.mode = "summary"}, quiet);
            const std::optional<explain::KeyFactors> key = explain::key_factors(m.settings, m.state, c);
            const explain::ClosestProfile closest = explain::closest_profile(m.settings, m.state, c);
            // curr_node is dereferenced, so closest_profile must have set it by now.
            const explain::Extremes ext = explain::extremes(m.settings, m.state, c, closest, key, *closest.curr_node);
            for (const explain::ExtremeSide* side : {&ext.max, &ext.min}) {
                ASSERT_TRUE(side->present);
                // Σ(φ(x) − φ(x_ext)) = f(x) − f(x_ext), and the slopes' effects likewise within a leaf.
                EXPECT_NEAR(side->effects.sum(), c.pred - side->extreme_pred, 1e-9) << seed << " " << r;
                (side->leaf_id == closest.ref_leaf ? same : other) += 1;
            }
        }
    }
    // The sums alone would also hold if the extremes all fell in one kind of leaf. The counters
    // make sure that both ways of computing effects were exercised.
    EXPECT_GT(same, 0);
    EXPECT_GT(other, 0);
}

// A side of the table made by hand: its effects, the extreme's values and prediction.
explain::ExtremeSide side_of(const std::vector<double>& effects, const std::vector<Value>& values, double extreme_pred,
                             double pred, const std::string& aim) {
    explain::ExtremeSide s;
    s.present = true;
    s.extreme_pred = extreme_pred;
    // The gap is requested minus extreme: 10 − 15 = −5 on the highest side, 10 − 4 = +6 on the
    // lowest. The effects are set independently and need not add up to it: {1, 1, 1, 1} sums to 4
    // beside a gap of 6.
    s.pred_delta = pred - extreme_pred;
    s.x_extreme = values;
    s.effects = Eigen::Map<const Eigen::VectorXd>(effects.data(), static_cast<Eigen::Index>(effects.size()));
    // values is indexed without a bounds check, so it must be at least as long as effects.
    for (std::size_t j = 0; j < effects.size(); ++j) {
        s.value_texts.push_back(explain::value_text(values[j], 2));
        s.plain.push_back(explain::plain_text(effects[j], 2));
        // The marker is chosen from the effect already rounded to 2 digits, the precision of the
        // plain text.
        s.marked.push_back(explain::color_shap(Value(explain::report_number(effects[j], 2)), explain::checked_aim(aim)));
    }
    s.gap_compact = explain::marked_gap(s.pred_delta, explain::checked_aim(aim), 2);
    s.gap_str = explain::plain_text(s.pred_delta, 2);
    return s;
}

// Holds the arguments of extremes_table and extremes_sentence together. closest keeps its defaults
// throughout, and state does too until a test sets catvar.
struct Stand {
    explain::ExplainContext c;
    explain::ClosestProfile closest;
    explain::Extremes ext;
    KORVAState state;
};

// Predictors x0 … x(p−1), the requested values 1, 2, …; report mode.
Stand stand(const std::string& aim, double prop_explained, const std::vector<double>& low, const std::vector<double>& high) {
    Stand s;
    s.c.mode = explain::ReportMode::report;
    s.c.aim = explain::checked_aim(aim);
    s.c.prop_explained = prop_explained;
    s.c.pred = 10.0;
    // low alone sets p. high must have the same length, because side_of pairs its effects with the
    // p entries of high_values.
    s.c.p = static_cast<int>(low.size());
    s.c.section_intro[3] = "Summary:";
    std::vector<Value> requested, low_values, high_values;
    for (int j = 0; j < s.c.p; ++j) {
        s.c.colnamesX_noInt.push_back("x" + std::to_string(j));
        s.ext.names.push_back("x" + std::to_string(j));
        // The requested value lies strictly between the extremes: x1 gets 0, 2 and 4 for low,
        // requested and high.
        requested.emplace_back(static_cast<double>(j + 1));
        low_values.emplace_back(0.0);
        high_values.emplace_back(static_cast<double>(2 * (j + 1)));
        s.ext.requested_texts.push_back(explain::value_text(requested.back(), 2));
    }
    s.c.x_array = requested;
    s.ext.min = side_of(low, low_values, 4.0, s.c.pred, aim);
    s.ext.max = side_of(high, high_values, 15.0, s.c.pred, aim);
    return s;
}

std::vector<std::string> labels_of(const Table& t) {
    std::vector<std::string> out;
    for (const RowLabel& l : t.index()) out.push_back(to_string(l));
    return out;
}

// Rows follow the leading side's magnitudes, the highest side for "increase" and the lowest for
// "decrease", until that side reaches prop and the other reaches prop / 2. In the second case x3
// covers 9 of 10 on the high side, but the low side has 0.5 of 7 after x3 and 1 of 7 (14%) after
// x4, short of 25%, so x0 joins. In the third, x2 covers 8 of 10, while the high side stays at 0
// until x0 brings 1 of 2.
TEST(ExtremesTable, RowsCoverTheLeadSideAndHalfTheOther) {
    struct Case {
        const char* what;
        const char* aim;
        double prop;
        std::vector<double> low, high;
        std::vector<std::string> labels;
    };
    const Case cases[] = {
        {"share 0: one row and the rest", "increase", 0.0, {1, 1, 1, 1}, {-4, -3, -2, -1},
         {"x0", "3 other factors", "Prediction"}},
        // The highest side leads (x3 first) and is covered at once; the lowest needs x0 as well.
        {"the other side's half share", "increase", 0.5, {6, 0, 0, 0.5, 0.5}, {0, 0, 0, -9, -1},
         {"x3", "x4", "x0", "2 other factors", "Prediction"}},
        {"the lowest side leads for decrease", "decrease", 0.5, {0, 0, 8, 1, 1, 0}, {-1, -1, 0, 0, 0, 0},
         {"x2", "x3", "x4", "x0", "2 other factors", "Prediction"}},
    };
    for (const Case& k : cases) {
        const Stand s = stand(k.aim, k.prop, k.low, k.high);
        const auto table = explain::extremes_table(s.c, s.closest, s.ext);
        ASSERT_TRUE(table) << k.what;
        EXPECT_EQ(labels_of(table->extreme_profiles_df), k.labels) << k.what;
        // The column order does not depend on the aim. Both effect columns bear the same name, so
        // only their position tells the low side from the high one.
        EXPECT_EQ(table->extreme_profiles_df.names(),
                  (std::vector<std::string>{"∆Prediction", "Low", "Requested", "High", "∆Prediction"}))
            << k.what;
    }
}

// On the high side x0 alone gives 4.5 of 5, exactly the 0.9 asked. The low side needs 45% and has
// 25% after x0 and 50% after x1, so two rows are kept. The percentages are shares of the summed
// effects, not of the gap: 0.20 of 0.40 is 50%, 0.25 of 5 is 5%.
TEST(ExtremesTable, OthersShareUntruncatedRowAndOneSidedColumns) {
    Stand s = stand("increase", 0.9, {0.1, 0.1, 0.1, 0.1}, {-4.5, -0.25, -0.25, 0.0});
    // Only the highest side is truncated, so the extra row changes its figures to 16.50 and −6.50
    // and repeats 4.00 and +6.00 for the lowest.
    s.ext.max.truncated = true;
    s.ext.max.untruncated = 16.5;
    s.ext.max.gap_untruncated_float = 10.0 - 16.5;
    const auto table = explain::extremes_table(s.c, s.closest, s.ext);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->extreme_profiles_df.to_string(),
              "                               ∆Prediction   Low Requested   High   ∆Prediction\n"
              "x0                                 +0.10 🟢     0      1.00   2.00       -4.50 🔴\n"
              "x1                                 +0.10 🟢     0      2.00   4.00       -0.25 🔴\n"
              "2 other factors              +0.20 (50%) 🟢                         -0.25 (5%) 🔴\n"
              "Prediction                         +6.00 🟢  4.00     10.00  15.00       -5.00 🔴\n"
              "Prediction (w/o truncation)        +6.00 🟢  4.00     10.00  16.50       -6.50 🔴");

    // Without the lowest side its half share no longer holds the walk open, so x0 is enough and
    // three factors are left.
    s.ext.min.present = false;
    const auto high_only = explain::extremes_table(s.c, s.closest, s.ext);
    ASSERT_TRUE(high_only);
    EXPECT_EQ(high_only->extreme_profiles_df.names(), (std::vector<std::string>{"Requested", "High", "∆Prediction"}));
    EXPECT_EQ(labels_of(high_only->extreme_profiles_df),
              (std::vector<std::string>{"x0", "3 other factors", "Prediction", "Prediction (w/o truncation)"}));
    s.ext.max.present = false;
    EXPECT_FALSE(explain::extremes_table(s.c, s.closest, s.ext));
}

// 1.2 of 1.55 is 77%, below 0.9, so both factors are named. The 1.55 in the sentence is the sum of
// their effects, not the gap of −5.
TEST(ExtremesReport, FourthParagraph) {
    Stand s = stand("increase", 0.9, {0, 0}, {-1.2, -0.35});
    s.state.catvar = std::vector<int>{1};
    s.c.cat_cols = {"smoker"};
    s.c.colnamesX_noInt = s.ext.names = {"age", "smoker"};
    s.c.x_array = {Value(41.0), Value("yes")};
    // Replaced after side_of ran, so value_texts still show the old values; the wording 'no' and
    // "lower" comes from x_extreme.
    s.ext.max.x_extreme = {Value(58.0), Value("no")};
    auto table = explain::extremes_table(s.c, s.closest, s.ext);
    EXPECT_EQ(explain::extremes_sentence(s.c, s.state, s.ext, *table),
              "Summary: Compared to the profile with the highest prediction, lower age and smoker being 'yes' (instead "
              "of 'no') reduced your prediction by 1.55.");

    // A gap of 0 decides by itself: the table is not rebuilt and its effects still sum to −1.55,
    // yet the fixed sentence appears, without the intro.
    s.ext.max.pred_delta = 0.0;
    EXPECT_EQ(explain::extremes_sentence(s.c, s.state, s.ext, *table),
              "Your requested profile already achieves the highest prediction.");

    // Decrease: rows above 0 held the prediction up; three give "the combination of".
    Stand d = stand("decrease", 1.0, {0.5, 0.25, 2.0, -1.0}, {0, 0, 0, 0});
    // Against requested values 1, 2, 3, 4 this gives "higher" for x0 (1 over 0), "the same" for x1
    // and "lower" for x2 (3 under 5). x3 has a negative effect and is left out, so the sum is 2 +
    // 0.5 + 0.25 = 2.75.
    d.ext.min.x_extreme = {Value(0.0), Value(2.0), Value(5.0), Value(4.0)};
    table = explain::extremes_table(d.c, d.closest, d.ext);
    EXPECT_EQ(explain::extremes_sentence(d.c, d.state, d.ext, *table),
              "Summary: Compared to the profile with the lowest prediction, the combination of lower x2, higher x0, and "
              "the same x1 increased your prediction by 2.75.");
    // With "decrease" only positive effects are named. Both are negative here, so there is nothing
    // to name and the optional stays empty.
    Stand none = stand("decrease", 1.0, {-0.5, -0.25}, {0, 0});
    table = explain::extremes_table(none.c, none.closest, none.ext);
    EXPECT_FALSE(explain::extremes_sentence(none.c, none.state, none.ext, *table));
}

}  // namespace
