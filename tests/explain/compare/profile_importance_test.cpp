// Each profile's own drivers: the pie slices kept to 90 % (at most seven, never one left out alone)
// with their "Other (n)" slice, the ranking sentence, and the pies in each front end and mode.
#include "explain/compare/profile_importance.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "explain/explain_fixture.hpp"
#include "explain/explanation_entry.hpp"
#include "support/chart_harness.hpp"

namespace {

using namespace korva_free;
using korva_free::explain::ComparisonInputs;
namespace kx = korva_test::explain;

// Builds inputs without a model: p features named x0, x1 and so on, with values 0.5, 1.5 and so
// on. That is enough for the slices and the ranking sentence, which work on names, values and
// mode.
ComparisonInputs named(int p, std::string mode = "report") {
    ComparisonInputs c;
    c.mode = explain::checked_mode(mode);
    c.p = p;
    for (int j = 0; j < p; ++j) {
        c.colnamesX.push_back("x" + std::to_string(j));
        c.x1_array.emplace_back(static_cast<double>(j) + 0.5);
    }
    return c;
}

Eigen::VectorXd vec(const std::vector<double>& v) {
    return Eigen::Map<const Eigen::VectorXd>(v.data(), static_cast<Eigen::Index>(v.size()));
}

// Slices are ordered by magnitude but keep their sign, whereas "Other" carries the sum of the
// magnitudes left out. The share explained is a whole percentage.
TEST(ProfileImportance, PieSlices) {
    struct Case {
        const char* name;
        // One Shapley value for each feature, in feature order; the number of values also sets how
        // many features the inputs get.
        std::vector<double> shap;
        double prop_explained;
        std::vector<std::string> names;
        std::vector<double> values;
        double perc_explained;
    };
    // Nine equal values stop at seven slices, and 7/9 = 77.8% is cut down to 77. With eight, the
    // one left over is shown instead of an "Other (1)". In the third case 5 + 3 + 1 reaches 90%,
    // and the last 1 is added for the same reason; the tied x0 and x2 keep their feature order. At
    // half, 6 of 10 suffices and the "Other" count includes the feature with value 0. When all
    // values are 0, one slice stands for 100%, which avoids a division by zero.
    const Case cases[] = {
        {"nine equal magnitudes",
         std::vector<double>(9, -1.0),
         1.0,
         {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "Other (2)"},
         {-1, -1, -1, -1, -1, -1, -1, 2},
         77.0},
        {"eight equal magnitudes",
         std::vector<double>(8, 1.0),
         1.0,
         {"x0", "x1", "x2", "x3", "x4", "x5", "x6", "x7"},
         {1, 1, 1, 1, 1, 1, 1, 1},
         100.0},
        {"5, 3, 1, 1 at the 90 % cap", {1, -5, 1, 3}, 1.0, {"x1", "x3", "x0", "x2"}, {-5, 3, 1, 1}, 100.0},
        {"6, 2, 1, 1, 0 at half", {6, -2, 1, 1, 0}, 0.5, {"x0", "Other (4)"}, {6, 4}, 60.0},
        {"no contribution at all", {0, 0, 0}, 1.0, {"x0"}, {0}, 100.0},
    };
    for (const Case& k : cases) {
        ComparisonInputs c = named(static_cast<int>(k.shap.size()));
        c.prop_explained = k.prop_explained;
        const explain::PieSlices pie = explain::pie_slices(c, vec(k.shap), c.x1_array);
        EXPECT_EQ(pie.names, k.names) << k.name;
        EXPECT_EQ(pie.values, k.values) << k.name;
        EXPECT_EQ(pie.perc_explained, k.perc_explained) << k.name;
        EXPECT_EQ(pie.shown_values.size(), pie.names.size()) << k.name;
    }
    // The front slice shows the profile's own value of its feature, here 0.5 for x0. "Other" has
    // no single value, so its text is empty, but the entry exists to keep both lists the same
    // length.
    const explain::PieSlices pie = explain::pie_slices(named(9), vec(std::vector<double>(9, 1.0)), named(9).x1_array);
    EXPECT_EQ(pie.shown_values.front(), "0.5");
    EXPECT_EQ(pie.shown_values.back(), "");
}

// The sentence compares the two lists of slice names, including the "Other" entry. In the last
// check x0 leads in both profiles, but "Other (6)" against "Other (5)" is enough to make them
// differ.
TEST(ProfileImportance, RankingSentence) {
    const std::vector<std::string> a{"x1", "x0", "Other (5)"}, b{"x1", "x0", "Other (5)"}, c{"x1", "x0"};
    EXPECT_EQ(explain::ranking_sentence(named(8), a, b),
              "Takeaway: Both profiles share the same feature importance ranking for their predictions: x1 > x0 > "
              "Other (5).");
    EXPECT_EQ(explain::ranking_sentence(named(8, "summary"), a, c),
              "🔸 The two profiles differ in how important each factor is to their respective individual predictions. "
              "Specifically, x1 > x0 > Other (5) for the first profile, while x1 > x0 for the second.");
    EXPECT_EQ(explain::ranking_sentence(named(8, "detailed"), {"x0", "Other (6)"}, {"x0", "Other (5)"})
                  .rfind("Takeaway: The two profiles differ", 0),
              0u);
}

// Outside summary mode one picture is saved in either front end. The front end decides whether the
// chart is shown as a static or an interactive figure, and whether the text speaks of saved charts
// or of charts below.
TEST(ProfileImportance, ThePiesInEachFrontEndAndMode) {
    kx::Model m = kx::tree_model(kx::uniform_rows(30, 3, 4), vec({1.0, 0.5, 0.0}), vec({0.0, 2.0, -1.0}));
    struct Case {
        std::string mode;
        bool notebook;
        std::string line;  // empty: no pies
        // The expected number of figures displayed by each route; in summary mode both stay at 0.
        std::size_t shown_static, shown_interactive;
    };
    const Case cases[] = {
        {"report", false,
         "Complementing this, the pie charts saved to your device show how the main prediction drivers compare for "
         "each profile.",
         1, 0},
        {"detailed", true,
         "Complementing this, the pie charts below reveal how the main prediction drivers compare for each profile.", 0,
         1},
        {"summary", false, "", 0, 0},
    };
    for (const Case& k : cases) {
        // Created anew for each case and before any chart is drawn, so the saved and shown figures
        // counted below belong to this case alone.
        korva_test::ChartHarness h(k.notebook);
        std::ostringstream capture;
        const ComparisonInputs c =
            explain::open_comparison(m.settings, m.state, vec({-0.5, 0.2, 0.1}), vec({-0.1, 0.7, 0.4}), {.mode = k.mode}, capture);
        const std::size_t title = capture.str().size();
        const std::optional<explain::ProfileShapley> shap =
            explain::profile_importance(m.settings, m.state, c, std::nullopt);
        // Holds in summary mode too: the Shapley values are returned even when no pie is drawn.
        ASSERT_TRUE(shap) << k.mode;
        const std::string out = capture.str().substr(title);
        if (k.line.empty()) {
            // The ranking sentence follows directly after the blank line, with no line about pie
            // charts before it.
            EXPECT_EQ(out.rfind("\n🔸 ", 0), 0u) << out;
            EXPECT_TRUE(h.saved().empty());
        } else {
            EXPECT_EQ(out.rfind("\n" + k.line + "\nTakeaway: ", 0), 0u) << out;
            ASSERT_EQ(h.saved().size(), 1u);
            // The expected name contains a fixed date, so this check depends on file names not
            // being dated by the real clock.
            EXPECT_EQ(h.saved()[0]->path, "Pie_charts_2024-03-05.png");
        }
        EXPECT_EQ(h.shown().size(), k.shown_static) << k.mode;
        EXPECT_EQ(h.front.figures.size(), k.shown_interactive) << k.mode;
    }
}

// With 250 features there is no result, no text and no saved chart. The warning about the limit
// comes from difference_effects, so this step stays silent.
TEST(ProfileImportance, NothingBeyondTheExplainersBudget) {
    kx::Model m = kx::linear_model(kx::uniform_rows(30, 250, 2), 0.0, Eigen::VectorXd::Ones(250));
    Eigen::VectorXd x1 = Eigen::VectorXd::Zero(250), x2 = x1;
    x2(3) = 1.0;
    korva_test::ChartHarness h;
    std::ostringstream capture;
    const ComparisonInputs c = explain::open_comparison(m.settings, m.state, x1, x2, {}, capture);
    const std::size_t title = capture.str().size();
    EXPECT_FALSE(explain::profile_importance(m.settings, m.state, c, std::nullopt));
    EXPECT_EQ(capture.str().size(), title);
    EXPECT_TRUE(h.saved().empty());
}

}  // namespace
