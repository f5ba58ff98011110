// The closest-profile table and the second summary paragraph on hand-made search results: the row
// walk with its others row, the untruncated row, and each form of the paragraph.
#include <gtest/gtest.h>

#include <cmath>

#include "explain/closest_profile_report.hpp"

namespace {

using namespace korva_free;

// Two predictors, age (numeric) and smoker (categorical), in report mode with aim "increase".
struct Pair {
    // The requested side: its prediction, values, names and aim, as the report functions read
    // them.
    explain::ExplainContext c;
    // Only catvar is filled, which is all the state that these paragraphs get to work with.
    KORVAState state;
    // The search result, written by hand so that a test can pick the effects and predictions it
    // needs.
    explain::ClosestProfile closest;
};

// Fills one complete result from four numbers. The effects are not checked against the gap, so a
// case can use effects that do not add up to it, as "gap without remedy" does with +5 against −10.
Pair age_and_smoker(double pred, double pred_closest, double age_effect, double smoker_effect) {
    Pair s;
    s.c.mode = explain::ReportMode::report;
    s.c.aim = explain::Aim::increase;
    s.c.pred = pred;
    s.c.p = 2;
    // Names, requested values, closest values and effects are matched by position, so all of them
    // keep the order age, smoker.
    s.c.colnamesX_noInt = {"age", "smoker"};
    s.c.cat_cols = {"smoker"};
    s.c.x_array = {Value(41.0), Value("yes")};
    s.c.section_intro[1] = "Summary: Your prediction";
    // Position 1 is smoker, counted from zero, and has to agree with the name in cat_cols.
    s.state.catvar = std::vector<int>{1};
    s.closest.found = true;
    s.closest.x_array_closest = {Value(58.0), Value("no")};
    s.closest.pred_closest = pred_closest;
    // Requested minus closest, so a negative gap means that the requested profile is predicted
    // lower. The effects use the same sign.
    s.closest.pred_delta_closest = pred - pred_closest;
    s.closest.delta_feat_contributions = (Eigen::VectorXd(2) << age_effect, smoker_effect).finished();
    return s;
}

// The table comes first because the paragraph takes it as input, including the wording about
// truncation.
std::string paragraph(const Pair& s) {
    const explain::ClosestProfileTable table = explain::closest_profile_table(s.c, s.closest);
    return explain::closest_profile_paragraph(s.c, s.state, s.closest, table);
}

TEST(ClosestProfileReport, TheParagraphInEachOfItsForms) {
    struct Case {
        const char* what;
        const char* aim;
        double pred, pred_closest, age_effect, smoker_effect;
        const char* expected;
    };
    // The percentage is relative to the closest prediction: (41.25 − 43.80) / 43.80 is −5.8%,
    // printed as −6%. A closest prediction of 0 allows no percentage, so the plain difference
    // appears instead, and 12.00 is no longer "slightly". A feature counts as a remedy when its
    // effect runs against the aim: in "already, with remedy" smoker costs 2 under "increase", so
    // changing it would help, while age at +12 is not mentioned.
    const Case cases[] = {
        {"gap within 10%", "increase", 41.25, 43.80, -1.5, -1.05,
         "Summary: Your prediction (41.25) is slightly lower (-6%) than that of its closest profile with a higher one "
         "(43.80). This gap could be reduced if age were higher and smoker were 'no' (instead of 'yes')."},
        {"closest at zero, up", "decrease", 4.25, 0.0, 4.0, 0.25,
         "Summary: Your prediction (4.25) is slightly higher (+4.25) than that of its closest profile with a lower one "
         "(0). This gap could be reduced if age were higher and smoker were 'no' (instead of 'yes')."},
        {"closest at zero, far", "decrease", 12.0, 0.0, 10.0, 2.0,
         "Summary: Your prediction (12.00) is higher than that of its closest profile with a lower one (0). This gap "
         "could be reduced if age were higher and smoker were 'no' (instead of 'yes')."},
        {"closest at zero, down", "increase", -3.0, 0.0, -2.0, -1.0,
         "Summary: Your prediction (-3.00) is slightly lower (-3.00) than that of its closest profile with a higher one "
         "(0). This gap could be reduced if age were higher and smoker were 'no' (instead of 'yes')."},
        {"already, no remedy", "increase", 50.0, 40.0, 6.0, 4.0,
         "Summary: Your prediction (50.00) already is higher than that of its closest profile with a higher one "
         "(40.00). This difference is entirely explained by lower age and smoker being 'yes' (instead of 'no')."},
        {"already, with remedy", "increase", 50.0, 40.0, 12.0, -2.0,
         "Summary: Your prediction (50.00) already is higher than that of its closest profile with a higher one "
         "(40.00). It could be even higher if smoker were 'no' (instead of 'yes')."},
        {"gap without remedy", "increase", 10.0, 20.0, 3.0, 2.0,
         "Summary: Your prediction (10.00) is lower than that of its closest profile with a higher one (20.00)."},
        {"equal predictions", "increase", 7.0, 7.0, 0.5, -0.5,
         "The closest profile, despite not being identical to the requested profile, is close enough to warrant the "
         "same prediction."},
    };
    for (const Case& k : cases) {
        Pair s = age_and_smoker(k.pred, k.pred_closest, k.age_effect, k.smoker_effect);
        // Replaces the "increase" set by the helper, since some cases aim for a lower prediction.
        s.c.aim = explain::checked_aim(k.aim);
        EXPECT_EQ(paragraph(s), k.expected) << k.what;
    }
}

TEST(ClosestProfileReport, SummaryModeOpensWithItUnlessShapleyValuesAreOutOfReach) {
    Pair s = age_and_smoker(41.25, 43.80, -1.5, -1.05);
    s.c.mode = explain::ReportMode::summary;
    s.c.section_intro[1] = "🔹 It";
    // rfind with start position 0 can match only at the beginning, so this is a prefix test. The
    // opening "It" is followed directly by the verb, without the prediction in brackets.
    EXPECT_EQ(paragraph(s).rfind("🔹 It is slightly lower (-6%) than", 0), 0u) << paragraph(s);
    // The mode is still summary, but with p at 250 the prediction in brackets is back, as in
    // report mode.
    s.c.p = 250;
    s.c.section_intro[1] = "🔹 Your prediction";
    EXPECT_EQ(paragraph(s).rfind("🔹 Your prediction (41.25) is slightly lower", 0), 0u) << paragraph(s);
}

// A sign flipped by truncation: the table gains the untruncated row and the paragraph compares the
// untruncated predictions.
TEST(ClosestProfileReport, TruncationThatFlipsTheGapIsExplained) {
    // Truncated, the gap is 10 − 12 = −2; untruncated it is 13 − 12 = +1. The three fields set
    // below have to agree with each other, because nothing here recomputes them.
    Pair s = age_and_smoker(10.0, 12.0, -1.5, -0.5);
    s.closest.pred_truncated = true;
    s.closest.pred_UNtruncated = 13.0;
    s.closest.pred_delta_closest_UNtruncated_float = 1.0;
    const explain::ClosestProfileTable table = explain::closest_profile_table(s.c, s.closest);
    EXPECT_EQ(table.trunc_explainer, ", if we ignore prediction truncation");
    // The truncated row stays next to the untruncated one. Under "increase" a negative effect is
    // marked red and a positive one green, so the two prediction rows get opposite marks.
    EXPECT_EQ(table.closest_profile_df.to_string(),
              "                            Requested Closest   Effect\n"
              "age                             41.00   58.00  -1.50 🔴\n"
              "smoker                            yes      no  -0.50 🔴\n"
              "Prediction                      10.00   12.00  -2.00 🔴\n"
              "Prediction (w/o truncation)     13.00   12.00  +1.00 🟢");
    EXPECT_EQ(explain::closest_profile_paragraph(s.c, s.state, s.closest, table),
              "Summary: Your prediction (13.00) already is higher than that of its closest profile with a higher one "
              "(12.00), if we ignore prediction truncation. It could be even higher if age were higher and smoker were "
              "'no' (instead of 'yes').");
}

// Twelve predictors: the walk stops at the share or at nine rows; the others row carries the
// left-out share in whole percent.
TEST(ClosestProfileReport, RowsStopAtTheShareOrTheCapAndTheRestIsOneRow) {
    struct Case {
        std::vector<double> effects;
        // The share of the total effect size that the listed rows have to reach before the walk
        // stops.
        double prop_explained;
        // Counts feature rows only, without the others row and the prediction row.
        std::size_t rows;
        const char* others;  // the others row's effect text, or "" for none
    };
    // In the first case 4 + 3 = 7 of a total of 8 is 87.5%, past the wanted 80% after two rows.
    // The remaining four effects of 0.25 add up to +1.00, and their 12.5% is printed as 12%, not
    // 13%. In the third, nine of twelve equal effects are listed and three remain: +3.00, or 25%.
    const Case cases[] = {
        // 7 of 8 covers 87.5%: 12.5% left out in one row of five factors.
        {{4, 3, 0, 0, 0, 0, 0, 0, 0.25, 0.25, 0.25, 0.25}, 0.8, 2, "+1.00 (12%) 🟢"},
        // The rest is 0.3% of the total.
        {{300, 299, 0.3, 0.3, 0.3, 0.3, 0.3, 0, 0, 0, 0, 0}, 0.9, 2, "+1.50 (0%) 🟢"},
        // Nothing reaches a share above 1: nine rows and the rest.
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1.5, 9, "+3.00 (25%) 🟢"},
        // Every effect 0: the first row reaches the zero share; the rest reads 0.
        {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0.9, 1, "0 🟡"},
        // Ten predictors: nine rows would leave one out alone, so all ten are rows.
        {{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 1.5, 10, ""},
    };
    for (const Case& k : cases) {
        explain::ExplainContext c;
        c.mode = explain::ReportMode::report;
        c.aim = explain::Aim::increase;
        c.prop_explained = k.prop_explained;
        c.p = static_cast<int>(k.effects.size());
        explain::ClosestProfile closest;
        // All predictors get the same pair of values, so the effects alone decide how many rows
        // there are.
        for (int j = 0; j < c.p; ++j) {
            c.colnamesX_noInt.push_back("x" + std::to_string(j));
            c.x_array.emplace_back(1.0);
            closest.x_array_closest.emplace_back(0.0);
        }
        closest.delta_feat_contributions =
            Eigen::Map<const Eigen::VectorXd>(k.effects.data(), static_cast<Eigen::Index>(k.effects.size()));
        const explain::ClosestProfileTable table = explain::closest_profile_table(c, closest);
        const Table& df = table.closest_profile_df;
        EXPECT_EQ(table.rows.size(), k.rows) << k.prop_explained;
        // Converted to a string first, because comparing the bare pointer with "" would compare
        // addresses.
        const bool others = std::string(k.others) != "";
        // The final 1 is the prediction row. The check has to stop the test on failure, since the
        // lines below index the table by row.
        ASSERT_EQ(df.n_rows(), k.rows + (others ? 1 : 0) + 1) << k.prop_explained;
        if (others) {
            // Counted from zero, index k.rows is the row right after the features. Twelve
            // predictors with two rows give "10 other factors".
            EXPECT_EQ(to_string(df.index()[k.rows]), std::to_string(c.p - static_cast<int>(k.rows)) + " other factors");
            EXPECT_EQ(*df.column("Effect").text(k.rows), k.others);
            // Several predictors share this row, so there is no single requested value to print.
            EXPECT_EQ(*df.column("Requested").text(k.rows), "");
        }
    }
}

}  // namespace
