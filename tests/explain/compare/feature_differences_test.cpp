// Feature differences at a glance: the phrase of each kept feature, the qualifiers of the summing-up
// sentence, and the chart of the kept features in each mode.
#include "explain/compare/feature_differences.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "explain/explanation_entry.hpp"
#include "support/chart_harness.hpp"

namespace {

using namespace korva_free;
using korva_free::explain::ComparisonInputs;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Inputs of a model with the given names (the categorical ones listed) and profiles, scaled as given.
ComparisonInputs inputs(std::vector<std::string> names, ValueList x1, ValueList x2, std::vector<double> s1,
                        std::vector<double> s2, std::optional<std::vector<int>> catvar = std::nullopt,
                        std::string mode = "report") {
    // Fills in by hand the fields these tests need, so no model has to be fitted.
    ComparisonInputs c;
    c.mode = explain::checked_mode(mode);
    c.colnamesX = std::move(names);
    c.p = static_cast<int>(c.colnamesX.size());
    c.catvar = catvar;
    // The categorical columns are held twice, as zero-based positions in catvar and as names in
    // cat_cols. The two have to agree, so the names are looked up from the positions.
    if (catvar)
        for (int j : *catvar) c.cat_cols.push_back(c.colnamesX[static_cast<std::size_t>(j)]);
    c.x1_array = std::move(x1);
    c.x2_array = std::move(x2);
    // The map reads c.p numbers straight from the vector's storage without a bounds check, so s1
    // and s2 must be at least as long as names.
    c.x1_encoded_scaled = Eigen::Map<const Eigen::VectorXd>(s1.data(), c.p);
    c.x2_encoded_scaled = Eigen::Map<const Eigen::VectorXd>(s2.data(), c.p);
    // The filled profiles simply take over the scaled numbers. The raw values in x1_array are
    // separate and may differ from them, which some tests rely on.
    c.x1_encoded_noNAs = c.x1_encoded_scaled;
    c.x2_encoded_noNAs = c.x2_encoded_scaled;
    return c;
}

TEST(FeatureDifferences, PhrasesOfTheKeptFeatures) {
    // Five features are kept but four phrases are expected: level is 1 against 1.0, the same
    // value, and is left out. Numbers get two decimals, differing categories are quoted, and a gap
    // on either side reads "missing".
    const ComparisonInputs c =
        inputs({"age", "color", "bmi", "size", "level"}, {50, "red", kNaN, 1.5, 1}, {38, "blue", 31.2, kNaN, 1.0},
               {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, std::vector<int>{1, 4});
    EXPECT_EQ(explain::difference_details(c, {0, 1, 2, 3, 4}),
              (std::vector<std::string>{"age (50.00 vs. 38.00)", "color being 'red' instead of 'blue'",
                                        "bmi (missing vs. 31.20)", "size (1.50 vs. missing)"}));
    // A missing category stands bare: no quotes around the other level.
    const ComparisonInputs d = inputs({"color"}, {kNaN}, {"blue"}, {0}, {1}, std::vector<int>{0});
    EXPECT_EQ(explain::difference_details(d, {0}), (std::vector<std::string>{"color (missing vs. blue)"}));
}

// The qualifier depends on how many features are listed, how many differ, and p. Listing all p
// gives "all", fewer than differ gives "at least", more than differ gives "meaningfully", and
// equal numbers below p give none. Summary mode drops "all" and "at least" but keeps
// "meaningfully".
TEST(FeatureDifferences, QualifiersOfTheSummingUpSentence) {
    struct Case {
        const char* name;
        std::string mode;
        int p;
        std::vector<std::string> details;
        int differing;
        std::string sentence;
    };
    const std::vector<std::string> one{"a (1.00 vs. 2.00)"}, two{"a (1.00 vs. 2.00)", "b (3.00 vs. 4.00)"},
        three{"a (1.00 vs. 2.00)", "b (3.00 vs. 4.00)", "c (5.00 vs. 6.00)"};
    // From two features on, the sentence states their number and puts a comma before "and", even
    // when there are just two.
    const Case cases[] = {
        {"every feature listed", "report", 1, one, 1, "Takeaway: The two profiles differ in all a (1.00 vs. 2.00)."},
        {"every feature listed, summary", "summary", 1, one, 1, "🔸 Concretely, they differ in a (1.00 vs. 2.00)."},
        {"two listed, no qualifier", "report", 5, two, 2,
         "Takeaway: The two profiles differ in 2 factors: a (1.00 vs. 2.00), and b (3.00 vs. 4.00)."},
        {"fewer listed than differ", "report", 5, one, 3,
         "Takeaway: The two profiles differ in at least a (1.00 vs. 2.00)."},
        {"more listed than differ", "report", 5, two, 1,
         "Takeaway: The two profiles differ meaningfully in 2 factors: a (1.00 vs. 2.00), and b (3.00 vs. 4.00)."},
        {"more listed than differ, summary", "summary", 5, three, 1,
         "🔸 Concretely, they differ meaningfully in 3 factors: a (1.00 vs. 2.00), b (3.00 vs. 4.00), and c (5.00 vs. "
         "6.00)."},
        {"fewer listed than differ, summary", "summary", 5, one, 3, "🔸 Concretely, they differ in a (1.00 vs. 2.00)."},
        {"nothing listed",
         "report",
         5,
         {},
         0,
         "Takeaway: The kept features show no difference in their supplied values."},
        {"nothing listed, summary",
         "summary",
         5,
         {},
         0,
         "🔸 Concretely, the kept features show no difference in their supplied values."},
    };
    for (const Case& k : cases) {
        // Only the mode and p are set, as the details and the number of differing features are
        // passed in ready-made.
        ComparisonInputs c;
        c.mode = explain::checked_mode(k.mode);
        c.p = k.p;
        EXPECT_EQ(explain::differences_sentence(c, k.details, k.differing), k.sentence) << k.name;
    }
}

TEST(FeatureDifferences, OneFeatureKeptOfDifferences06_03_01AtHalf) {
    const ComparisonInputs c =
        inputs({"a", "b", "c"}, {0.6, 0.3, 0.1}, {0.0, 0.0, 0.0}, {0.1, 0.6, 0.3}, {0.0, 0.0, 0.0});
    ComparisonInputs half = c;
    half.prop_explained = 0.5;
    const explain::KeptDifferences kept = explain::kept_differences(half);
    EXPECT_EQ(kept.selection.kept(), (std::vector<Eigen::Index>{1}));
    // The explained share is a percentage, not a fraction.
    EXPECT_EQ(kept.explained_diff, 60.0);
}

// Ten features at most, unless a single one would stay out: p = 11 shows all, p = 12 shows ten.
TEST(FeatureDifferences, TheCapOfTenAndTheSingleRemainingFeature) {
    // At p = 12 two features would stay out, so the cap holds at ten. At p = 11 only one would,
    // and it is shown instead.
    for (const auto& [p, shown] : {std::pair{10, 10}, std::pair{11, 11}, std::pair{12, 10}}) {
        std::vector<std::string> names;
        ValueList raw1, raw2;
        std::vector<double> s1, s2;
        for (int j = 0; j < p; ++j) {
            names.push_back("x" + std::to_string(j));
            raw1.emplace_back(static_cast<double>(p - j));
            raw2.emplace_back(0.0);
            // The differences fall from p for feature 0 to 1 for the last feature, without ties,
            // so the ranking is unambiguous and feature 0 must come first.
            s1.push_back(static_cast<double>(p - j));
            s2.push_back(0.0);
        }
        ComparisonInputs c = inputs(names, raw1, raw2, s1, s2);
        c.prop_explained = 2.0;  // never reached: the cap decides
        const explain::KeptDifferences kept = explain::kept_differences(c);
        EXPECT_EQ(kept.selection.k, shown) << p;
        EXPECT_EQ(kept.selection.kept().front(), 0) << p;
    }
}

// The number of kept features changes the chart. The scaled differences are 0.8, 0.1, 0.1 and 0.3,
// 1.3 in total. A share of 1.0 takes all four and gives a radar chart; for 0.5 the first feature
// is enough, 0.8 / 1.3 being about 0.62, and a dumbbell plot is drawn.
TEST(FeatureDifferences, TheChartInEachMode) {
    // The bounds 0 and 1 of each feature enclose all the profile values used below, which lie
    // between 0.1 and 0.9.
    const explain::ProfileSimilarity similarity{.mins = {0, 0, 0, 0}, .maxs = {1, 1, 1, 1}, .sim_qualitative = "High"};
    struct Case {
        std::string mode;
        bool notebook;
        double prop_explained;
        std::optional<std::string> filename;
        std::string line;  // the line before the chart; empty: no chart
        std::string file;
    };
    // The row with the notebook flag expects the text to point to the plot "below", yet the chart
    // must still be saved under the given name.
    const Case cases[] = {
        {"report", false, 1.0, std::nullopt,
         "The radar plot saved to your device shows the main feature differences between the two requested profiles.",
         "Radar_chart_2024-03-05.png"},
        {"detailed", true, 1.0, "run1",
         "The radar plot below reveals the main feature differences between the two requested profiles.",
         "Radar_chart_run1.png"},
        {"report", false, 0.5, std::nullopt,
         "The dumbbell plot saved to your device shows the main feature differences between the two requested "
         "profiles.",
         "Dumbbell_plot_2024-03-05.png"},
        {"summary", false, 1.0, std::nullopt, "", ""},
    };
    for (const Case& k : cases) {
        ComparisonInputs c = inputs({"a", "b", "c", "d"}, {0.9, 0.2, 0.5, 0.1}, {0.1, 0.3, 0.6, 0.4},
                                    {0.9, 0.2, 0.5, 0.1}, {0.1, 0.3, 0.6, 0.4}, std::nullopt, k.mode);
        c.prop_explained = k.prop_explained;
        c.filename = k.filename;
        korva_test::ChartHarness h(k.notebook);
        std::ostringstream capture;
        c.out = &capture;
        explain::feature_differences(c, similarity);
        const std::string out = capture.str();
        // An empty line marks the summary case, which must produce neither a chart nor the section
        // heading; other text in the output is not ruled out.
        if (k.line.empty()) {
            EXPECT_TRUE(h.saved().empty()) << k.mode;
            EXPECT_EQ(out.find("🔸 Feature Differences"), std::string::npos);
            continue;
        }
        // rfind with position 0 can match only at the very start, so this is a prefix test:
        // heading, rule and chart line must open the output, and what follows is left open.
        EXPECT_EQ(out.rfind("\n🔸 Feature Differences at a Glance\n" + std::string(33, '-') + "\n" + k.line + "\n", 0),
                  0u)
            << out;
        // This has to be an ASSERT: the next check reads element 0, which would be out of range if
        // nothing had been saved.
        ASSERT_EQ(h.saved().size(), 1u) << k.mode;
        EXPECT_EQ(h.saved()[0]->path, k.file);
    }
}

}  // namespace
