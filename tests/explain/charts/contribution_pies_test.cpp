// The two-profile contribution pies: shared colours over both label lists, common text sizes, one
// footnote per pie, and the interactive pair.
#include <gtest/gtest.h>

#include <cmath>

#include "support/chart_harness.hpp"
#include "explain/charts/contribution_pies.hpp"

namespace {

using namespace korva_free::explain;
using korva_free::chart::Color;
using korva_free::chart::Wedge;
using korva_test::ChartHarness;
using nlohmann::json;

// Compares two profiles side by side and checks what ties the pies together: colours assigned over
// the union of both label lists, and text sizes taken from the mean slice count. Footnotes,
// remainder slices and the all-zero case are handled for each pie separately. The static tests
// read the single saved figure with its two axes, using this helper to list wedge colours in
// drawing order, and the interactive tests parse the JSON given to the fake front end or look at
// the returned figure. A harness is created before each chart it records.
std::vector<std::string> faces(const korva_free::chart::Axes& ax) {
    std::vector<std::string> out;
    for (const Wedge* w : ax.all<Wedge>()) out.push_back(w->face.hex());
    return out;
}

TEST(ContributionPies, AFeatureHasOneColourInBothPies) {
    ChartHarness h;
    // The union is a, b, Other (2), c, in that order, so c takes the fourth colour even though it
    // is second in its own pie. Colouring each pie by its own positions would give b two different
    // colours.
    plot_pred_contribution_pies({"a", "b", "Other (2)"}, {"b", "c", "Other (2)"}, {3, -2, 1}, {1, 2, 3}, 90, 90, 4,
                                {.filename = "pair"});
    const auto& saved = h.only_saved();
    EXPECT_EQ(saved.path, "Pie_charts_pair.png");
    EXPECT_DOUBLE_EQ(saved.options.dpi, 300.0);
    EXPECT_DOUBLE_EQ(saved.figure.width, 12.0);
    EXPECT_DOUBLE_EQ(saved.figure.height, 6.0);
    ASSERT_EQ(saved.figure.axes.size(), 2u);
    EXPECT_EQ(faces(saved.figure.ax(0)), (std::vector<std::string>{"#a6cef3", "#b2df8a", "#8dd3c7"}));
    EXPECT_EQ(faces(saved.figure.ax(1)), (std::vector<std::string>{"#b2df8a", "#fb9a99", "#8dd3c7"}));
    EXPECT_EQ(saved.figure.ax(0).title.text, "Profile 1");
    EXPECT_EQ(saved.figure.ax(1).title.text, "Profile 2");
    EXPECT_DOUBLE_EQ(saved.figure.ax(1).title.style.size, 16.0);
    EXPECT_DOUBLE_EQ(saved.figure.suptitle->position.y, 1.01);
    // Remainders with different counts are different labels.
    ChartHarness other;
    // The union here is a, Other (2), Other (3), so the right pie's remainder takes the third
    // colour and the second one does not appear there.
    plot_pred_contribution_pies({"a", "Other (2)"}, {"a", "Other (3)"}, {1, 1}, {1, 1}, 90, 90, 4);
    EXPECT_EQ(faces(other.only_saved().figure.ax(1)), (std::vector<std::string>{"#a6cef3", "#8dd3c7"}));
}

TEST(ContributionPies, TextSizesComeFromTheMeanCount) {
    ChartHarness h;
    plot_pred_contribution_pies({"a", "b"}, {"a", "b", "c", "d"}, {1, 2}, {1, 2, 3, 4}, 100, 100, 4);
    // The mean is 3, which gives about 13.86 in both pies. Sized separately, the left pie would
    // use 14 and the right one 12.
    const double size = 24.0 / std::sqrt(3.0);  // mean of 2 and 4 slices
    for (const auto& ax : h.only_saved().figure.axes)
        for (const auto& t : ax.texts) EXPECT_NEAR(t.style.size, t.text.back() == '%' ? 0.9 * size : size, 1e-12);
}

TEST(ContributionPies, EachPieHasItsOwnFootnote) {
    struct Case {
        const char* name;
        std::vector<std::string> features1, features2;
        double perc1, perc2;
        std::vector<std::pair<double, std::string>> expected;  // x position and text
    };
    // A pie that shows all 8 features gets no text, and the other keeps its own x position, so a
    // lone footnote does not move to the centre. The paired wording uses ">" where the single pie
    // says "over", and drops it at exactly 100.
    const Case cases[] = {
        {"both", {"a", "b", "c", "Other (5)"}, {"a", "Other (7)"}, 90, 100,
         {{0.25, "Only top 3 features (out of 8) shown (accounting for >90% of Profile 1's prediction)"},
          {0.75, "Only the top feature (out of 8) is shown (accounting for 100% of Profile 2's prediction)"}}},
        {"second_only", {"a", "b", "c", "d", "e", "f", "g", "h"}, {"a", "Other (7)"}, 100, 97,
         {{0.75, "Only the top feature (out of 8) is shown (accounting for >97% of Profile 2's prediction)"}}},
        {"first_only", {"a", "Other (7)"}, {"a", "b", "c", "d", "e", "f", "g", "h"}, 100, 100,
         {{0.25, "Only the top feature (out of 8) is shown (accounting for 100% of Profile 1's prediction)"}}},
    };
    for (const auto& c : cases) {
        ChartHarness h;
        plot_pred_contribution_pies(c.features1, c.features2, std::vector<double>(c.features1.size(), 1.0),
                                    std::vector<double>(c.features2.size(), 1.0), c.perc1, c.perc2, 8);
        const auto& texts = h.only_saved().figure.texts;
        // This has to stop the test on a mismatch, because the loop below indexes the expected
        // list by the number of recorded texts.
        ASSERT_EQ(texts.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_DOUBLE_EQ(texts[i].position.x, c.expected[i].first) << c.name;
            EXPECT_DOUBLE_EQ(texts[i].position.y, 0.05) << c.name;
            EXPECT_EQ(texts[i].text, c.expected[i].second) << c.name;
        }
    }
}

TEST(ContributionPies, ShownOnRequestAndOnePieMayBeAllZero) {
    ChartHarness h;
    // Only the left profile sums to zero, so it loses its wedges while the right pie is still
    // drawn, with one slice for its one feature.
    plot_pred_contribution_pies({"a"}, {"b"}, {0.0}, {2.0}, 100, 100, 1, {.plot = false});
    EXPECT_TRUE(h.shown().empty());
    const auto& fig = h.only_saved().figure;
    EXPECT_TRUE(fig.ax(0).all<Wedge>().empty());
    EXPECT_EQ(fig.ax(1).all<Wedge>().size(), 1u);
    ChartHarness shown;
    plot_pred_contribution_pies({"a"}, {"b"}, {1.0}, {2.0}, 100, 100, 1);
    EXPECT_EQ(shown.shown().size(), 1u);
}

TEST(ContributionPiesPlotly, TwoPieCellsWithFootnotesUnderEach) {
    ChartHarness h;
    // Display values are given for the first profile only, so the right pie keeps its bare labels.
    EXPECT_FALSE(plot_pred_contribution_pies_plotly({"a", "b", "Other (2)"}, {"b", "c", "d", "e"}, {3, -2, 1},
                                                    {1, 2, 3, 4}, 90, 100, 4,
                                                    {.values1 = std::vector<std::string>{"1.5", "x", ""}}));
    ASSERT_EQ(h.front.figures.size(), 1u);
    const json fig = json::parse(h.front.figures[0]);
    ASSERT_EQ(fig["data"].size(), 2u);
    const json& left = fig["data"][0];
    const json& right = fig["data"][1];
    EXPECT_EQ(left["name"], "Profile 1");
    EXPECT_EQ(right["name"], "Profile 2");
    EXPECT_EQ(left["labels"], json({"a (1.5)", "b (x)", "Other (2) ()"}));
    EXPECT_EQ(right["labels"], json({"b", "c", "d", "e"}));
    // The two domains leave a tenth of the width free between the pies.
    EXPECT_EQ(left["domain"]["x"], json({0.0, 0.45}));
    EXPECT_EQ(right["domain"]["x"], json({0.55, 1.0}));
    // The union is a, b, Other (2), c, d, e, so the right pie uses palette positions 2, 4, 5 and
    // 6.
    EXPECT_EQ(right["marker"]["colors"], json({"#b2df8a", "#fb9a99", "#ffff99", "#fdbf6f"}));
    // The remainder does not count, so the left pie has 2 features and the right 4, and the mean
    // is again 3.
    EXPECT_DOUBLE_EQ(left["textfont"]["size"].get<double>(), 24.0 / std::sqrt(3.0));
    EXPECT_EQ(left["hovertemplate"], "<b>%{label}</b><br>Contribution: %{customdata:.2f}<extra></extra>");

    std::vector<json> notes;
    // Cell titles are annotations as well, so the footnotes are picked out by their y position.
    for (const json& a : fig["layout"]["annotations"])
        if (a["y"] == -0.1) notes.push_back(a);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0]["x"], 0.22);
    EXPECT_EQ(notes[0]["text"], "Only top 2 features (out of 4) shown (accounting for >90% of Profile 1's prediction)");
    EXPECT_EQ(notes[1]["x"], 0.78);
    // The interactive pair writes a note even when nothing is left out, where the static pair
    // draws none.
    EXPECT_EQ(notes[1]["text"], "All features displayed");
    EXPECT_EQ(notes[1]["font"], json({{"size", 11}, {"color", "gray"}}));
    // The cell titles stay beside the footnotes.
    int titles = 0;
    // The comparison yields a bool, which adds 1 for each matching title.
    for (const json& a : fig["layout"]["annotations"]) titles += a["text"] == "Profile 1" || a["text"] == "Profile 2";
    EXPECT_EQ(titles, 2);
    EXPECT_TRUE(h.dir.files().empty());
}

TEST(ContributionPiesPlotly, ReturnedUnshownWhenAWebApplicationIsLoaded) {
    ChartHarness h(true, true);
    // The caller receives one figure holding both pie traces, not one figure per profile.
    const auto fig = plot_pred_contribution_pies_plotly({"a"}, {"b"}, {1.0}, {1.0}, 100, 100, 1);
    ASSERT_TRUE(fig);
    EXPECT_EQ(fig->data().size(), 2u);
    EXPECT_TRUE(h.front.figures.empty());
}

TEST(ContributionPiesPlotly, MakeFootnoteAlwaysSaysSomething) {
    EXPECT_EQ(make_footnote(3, 90, "Profile 1", 3), "All features displayed");
    // A count above the total is treated like a complete one.
    EXPECT_EQ(make_footnote(4, 90, "Profile 2", 3), "All features displayed");
    // 99.5 rounds to 100, but the value itself is below 100, so the ">" stays.
    EXPECT_EQ(make_footnote(1, 99.5, "Profile 2", 3),
              "Only the top feature (out of 3) is shown (accounting for >100% of Profile 2's prediction)");
}

}  // namespace
