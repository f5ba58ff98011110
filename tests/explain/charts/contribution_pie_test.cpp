// The single-profile contribution pie: file names, recorded geometry, colours, text sizes, footnotes,
// showing, the all-zero case, and the interactive variant's JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "support/chart_harness.hpp"
#include "explain/charts/chart_text.hpp"
#include "explain/charts/contribution_pie.hpp"

namespace {

using namespace korva_free::explain;
using korva_free::chart::Wedge;
using korva_test::ChartHarness;
using nlohmann::json;

// Each test draws a chart inside its own ChartHarness and then reads back what was recorded, so
// the harness has to exist before the plot call. The static pie is checked through the one saved
// figure: its path, wedges, texts and layout. The interactive pie is checked through the JSON
// string that reached the fake front end, parsed by a small helper, or through the returned figure
// when a web application counts as loaded. Expected numbers are worked out from the inputs or
// written as literals, so a change to palette, sizes or wording shows up here.
const std::vector<std::string> kFourFeatures = {"a", "b", "c", "d"};

TEST(ContributionPie, FileNameIsTheStemOrTodaysDate) {
    struct Case {
        std::optional<std::string> filename;
        const char* expected;
    };
    // An empty string still counts as a given stem and leaves nothing after the underscore. Only
    // nullopt falls back to the date, which is a literal here, so the chart has to read a fixed
    // day and not the real clock.
    const Case cases[] = {{"run1", "Pie_chart_run1.png"}, {"", "Pie_chart_.png"}, {std::nullopt, "Pie_chart_2024-03-05.png"}};
    for (const auto& c : cases) {
        ChartHarness h;
        plot_pred_contribution_pie(kFourFeatures, {1, 2, 3, 4}, 100, 4, {.filename = c.filename});
        const auto& saved = h.only_saved();
        EXPECT_EQ(saved.path, c.expected);
        EXPECT_DOUBLE_EQ(saved.options.dpi, 300.0);
        EXPECT_TRUE(saved.options.bbox_tight);
        EXPECT_DOUBLE_EQ(saved.figure.width, 6.0);
        EXPECT_DOUBLE_EQ(saved.figure.height, 6.0);
        EXPECT_TRUE(saved.figure.tight_layout_options);
    }
}

TEST(ContributionPie, WedgesRunClockwiseFromTwelveInProportionToMagnitudes) {
    ChartHarness h;
    // The signs are mixed on purpose: a slice is sized by magnitude, so the total is 3 + 1.5 + 0.5
    // + 2 = 7, and -1.5 spans 360 * 1.5 / 7, about 77.14 degrees.
    const std::vector<double> contributions = {3.0, -1.5, 0.5, -2.0};
    plot_pred_contribution_pie(kFourFeatures, contributions, 100, 4);
    const auto& ax = h.only_saved().figure.ax();
    const auto wedges = ax.all<Wedge>();
    ASSERT_EQ(wedges.size(), 4u);
    const double total = 7.0;
    // Angles grow counterclockwise from the positive x axis, so twelve o'clock is 90 degrees and a
    // clockwise pie runs towards smaller angles. That makes theta2 the start of a wedge and theta1
    // its end.
    double edge = 90.0;
    const std::vector<std::string> palette = {"#a6cef3", "#b2df8a", "#8dd3c7", "#fb9a99"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_NEAR(wedges[i]->theta2, edge, 1e-9) << i;  // each starts where the last ended, going clockwise
        EXPECT_NEAR(wedges[i]->theta2 - wedges[i]->theta1, 360.0 * std::abs(contributions[i]) / total, 1e-9) << i;
        EXPECT_EQ(wedges[i]->face, korva_free::chart::Color(palette[i])) << i;
        EXPECT_EQ(wedges[i]->label, kFourFeatures[i]);
        edge = wedges[i]->theta1;
    }
    // Four sweeps add up to 360, and 90 - 360 = -270. The angles are left to run below zero and
    // are not brought back into a 0 to 360 range.
    EXPECT_NEAR(edge, -270.0, 1e-9);
    // Percentage texts: no decimals.
    std::set<std::string> texts;
    // Slice names and percentages share one text list, so a set lets the checks look up a
    // percentage wherever it stands. 3 / 7 is 42.86, shown as 43%, and 0.5 / 7 is 7.14, shown as
    // 7%.
    for (const auto& t : ax.texts) texts.insert(t.text);
    EXPECT_TRUE(texts.count("43%"));  // 3 / 7
    EXPECT_TRUE(texts.count("7%"));   // 0.5 / 7
    const auto& fig = h.only_saved().figure;
    ASSERT_TRUE(fig.suptitle);
    EXPECT_EQ(fig.suptitle->text, "KORVA™ Feature Contribution to Prediction");
    EXPECT_DOUBLE_EQ(fig.suptitle->style.size, 18.0);
    EXPECT_EQ(fig.suptitle->style.weight, korva_free::chart::FontWeight::bold);
    EXPECT_DOUBLE_EQ(fig.suptitle->position.y, 1.0);
}

TEST(ContributionPie, LabelSizesFollowTheShownFeatureCount) {
    struct Case {
        int n;
        double label, percent;
    };
    // The label size is 24 / sqrt(n) held between 7 and 14: 4 slices give 12, 2 give 16.97 cut to
    // 14, and 16 give 6 raised to 7. Percentages take 0.9 of that, hence 10.8, 12.6 and 6.3.
    const Case cases[] = {{4, 12.0, 10.8}, {2, 14.0, 12.6}, {16, 7.0, 6.3}};
    for (const auto& c : cases) {
        ChartHarness h;
        std::vector<std::string> features;
        std::vector<double> values;
        for (int i = 0; i < c.n; ++i) {
            features.push_back("f" + std::to_string(i));
            values.push_back(1.0 + i);
        }
        plot_pred_contribution_pie(features, values, 100, c.n);
        const auto& ax = h.only_saved().figure.ax();
        for (const auto& t : ax.texts) {
            // The last character tells the two kinds of text apart. This works because the
            // generated names end in a digit.
            const bool percent = t.text.back() == '%';
            EXPECT_NEAR(t.style.size, percent ? c.percent : c.label, 1e-12) << c.n << " " << t.text;
        }
        if (c.n == 16) {
            // The palette has 15 colours, so index 15 is the first slice to reuse the opening one.
            EXPECT_EQ(ax.all<Wedge>()[15]->face, korva_free::chart::Color("#a6cef3"));
        }
    }
}

TEST(ContributionPie, FootnoteSaysHowMuchIsShown) {
    struct Case {
        const char* name;
        std::vector<std::string> features;
        double perc_explained;
        int p_root;
        std::vector<std::string> expected;
    };
    // A final "Other (n)" slice is left out of the count, so the first case shows 2 of 5. At
    // exactly 100 the word "over" is dropped. In the last case the remainder name comes first and
    // counts as a feature, giving 3 of 3 and no footnote.
    const Case cases[] = {
        {"two_and_remainder", {"a", "b", "Other (3)"}, 88, 5,
         {"Only top 2 features (out of 5) shown (accounting for over 88% of this prediction)"}},
        {"one_and_remainder_all", {"a", "Other (4)"}, 100, 5,
         {"Only the top feature (out of 5) is shown (accounting for 100% of this prediction)"}},
        {"every_feature", {"a", "b", "c"}, 100, 3, {}},
        {"other_not_last_counts", {"Other (1)", "b", "c"}, 100, 3, {}},
    };
    for (const auto& c : cases) {
        ChartHarness h;
        // Equal contributions could not produce 88, so the percentage in the note has to come from
        // the argument and not from the slices.
        plot_pred_contribution_pie(c.features, std::vector<double>(c.features.size(), 1.0), c.perc_explained, c.p_root);
        const auto& fig = h.only_saved().figure;
        EXPECT_EQ(korva_test::figure_texts(fig), c.expected) << c.name;
        // Cases that expect no footnote have no first text to index.
        if (!fig.texts.empty()) {
            EXPECT_DOUBLE_EQ(fig.texts[0].position.x, 0.5);
            EXPECT_DOUBLE_EQ(fig.texts[0].position.y, 0.05);
            EXPECT_DOUBLE_EQ(fig.texts[0].style.size, 9.0);
            EXPECT_EQ(fig.texts[0].style.color, korva_free::chart::Color("gray"));
            EXPECT_EQ(fig.texts[0].style.ha, korva_free::chart::HAlign::center);
        }
    }
    ChartHarness h;
    plot_pred_contribution_pie({"a", "b", "Other (3)"}, {1, 1, 1}, 88, 5);
    // The remainder slice gets no special colour; it takes the third palette entry by its
    // position.
    EXPECT_EQ(h.only_saved().figure.ax().all<Wedge>()[2]->face, korva_free::chart::Color("#8dd3c7"));
}

TEST(ContributionPie, ShownOnlyOnRequestAndNeverWhenSummarising) {
    {
        ChartHarness h;
        plot_pred_contribution_pie(kFourFeatures, {1, 2, 3, 4}, 100, 4);
        EXPECT_EQ(h.saved().size(), 1u);
        EXPECT_EQ(h.shown().size(), 1u);
        EXPECT_EQ(h.recorder.records()[0].action, ChartHarness::Action::saved);  // saved before shown
    }
    ChartHarness h;
    // Turning plot off suppresses only the display; the file is still written.
    plot_pred_contribution_pie(kFourFeatures, {1, 2, 3, 4}, 100, 4, {.plot = false});
    EXPECT_EQ(h.saved().size(), 1u);
    EXPECT_TRUE(h.shown().empty());
}

TEST(ContributionPie, AllZeroContributionsDrawANoteInsteadOfAPie) {
    ChartHarness h;
    // Negative zero equals zero, so both magnitudes sum to 0. Shares taken from that total would
    // be 0 / 0, which is NaN, hence the separate note.
    plot_pred_contribution_pie({"a", "b"}, {0.0, -0.0}, 100, 2);
    const auto& ax = h.only_saved().figure.ax();
    EXPECT_TRUE(ax.all<Wedge>().empty());
    ASSERT_EQ(ax.texts.size(), 1u);
    EXPECT_EQ(ax.texts[0].text, kNoContributionNote);
    EXPECT_FALSE(ax.axis_on);
    // A NaN coordinate would not raise an error by itself, so the laid-out text extents are
    // checked for finite values.
    for (const auto& item : h.only_saved().drawing.items) {
        if (const auto* t = std::get_if<korva_free::chart::TextItem>(&item)) {
            EXPECT_TRUE(std::isfinite(t->extent.x0));
        }
    }
}

// The interactive pie.

json shown_figure(const korva_test::FakeFrontEnd& front) {
    // An ASSERT macro needs a function returning void, so this helper throws instead, and the
    // exception fails the calling test.
    if (front.figures.size() != 1) throw std::runtime_error("expected one shown figure");
    return json::parse(front.figures[0]);
}

TEST(ContributionPiePlotly, TraceHasExactlyTheseKeys) {
    ChartHarness h;
    // The figure was shown, so nothing is returned and the optional is empty.
    EXPECT_FALSE(plot_pred_contribution_pie_plotly({"a", "b", "Other (3)"}, {2.0, -1.0, 1.0}, 88, 5));
    const json fig = shown_figure(h.front);
    ASSERT_EQ(fig["data"].size(), 1u);
    const json& trace = fig["data"][0];
    std::set<std::string> keys;
    for (const auto& [key, value] : trace.items()) keys.insert(key);
    // Comparing whole sets catches an extra key as well as a missing one.
    EXPECT_EQ(keys, (std::set<std::string>{"type", "labels", "values", "direction", "marker", "name", "hovertemplate",
                                           "customdata", "textinfo", "textfont", "insidetextfont", "textposition",
                                           "showlegend"}));
    EXPECT_EQ(trace["type"], "pie");
    EXPECT_EQ(trace["hovertemplate"], "<b>%{label}</b><br>Contribution: %{customdata:.2f}<extra></extra>");
    // The signed contributions travel in customdata for the hover text, while values holds the
    // shares of magnitude: 2 / 4, 1 / 4 and 1 / 4.
    EXPECT_EQ(trace["customdata"], json({2.0, -1.0, 1.0}));
    EXPECT_EQ(trace["values"], json({0.5, 0.25, 0.25}));
    EXPECT_EQ(trace["direction"], "clockwise");
    EXPECT_EQ(trace["name"], "Profile");
    EXPECT_EQ(trace["textinfo"], "percent");
    EXPECT_EQ(trace["textposition"], "inside");
    EXPECT_EQ(trace["showlegend"], false);
    EXPECT_EQ(trace["marker"]["colors"], json({"#a6cef3", "#b2df8a", "#8dd3c7"}));
    EXPECT_EQ(trace["marker"]["line"], json({{"color", "white"}, {"width", 1}}));
    EXPECT_DOUBLE_EQ(trace["textfont"]["size"].get<double>(), 14.0);  // n = 2
    EXPECT_DOUBLE_EQ(trace["insidetextfont"]["size"].get<double>(), 0.9 * 14.0);
    EXPECT_EQ(trace["insidetextfont"]["color"], "black");

    const json& layout = fig["layout"];
    EXPECT_EQ(layout["title"]["text"], "KORVA™ Feature Contribution to Prediction");
    EXPECT_EQ(layout["title"]["font"], json({{"size", 20}, {"color", "black"}, {"family", "Arial"}, {"weight", "bold"}}));
    EXPECT_EQ(layout["title"]["xanchor"], "center");
    EXPECT_EQ(layout["margin"], json({{"t", 60}, {"b", 40}, {"l", 20}, {"r", 20}}));
    EXPECT_EQ(layout["showlegend"], false);
    EXPECT_TRUE(layout["template"].is_object());
    ASSERT_EQ(layout["annotations"].size(), 1u);
    const json& note = layout["annotations"][0];
    // The interactive note ends in "of the prediction", where the static pie says "of this
    // prediction".
    EXPECT_EQ(note["text"], "Only top 2 features (out of 5) shown (accounting for over 88% of the prediction)");
    EXPECT_EQ(note["x"], 0.5);
    // In paper coordinates 0 is the bottom of the plot area, so a negative y puts the note beneath
    // it.
    EXPECT_EQ(note["y"], -0.1);
    EXPECT_EQ(note["xref"], "paper");
    EXPECT_EQ(note["yref"], "paper");
    EXPECT_EQ(note["showarrow"], false);
    EXPECT_EQ(note["font"], json({{"size", 12}, {"color", "gray"}}));
    EXPECT_TRUE(h.dir.files().empty());
    EXPECT_TRUE(h.recorder.records().empty());
}

TEST(ContributionPiePlotly, LabelsCarryTheDisplayValues) {
    struct Case {
        std::vector<std::string> features, values, expected;
    };
    // An empty display value still gets its parentheses, on the remainder slice too. With three
    // features and one value only one label comes out, although three contributions are passed.
    const Case cases[] = {{{"a", "b"}, {"3.2", "high"}, {"a (3.2)", "b (high)"}},
                          {{"a", "Other (3)"}, {"1", ""}, {"a (1)", "Other (3) ()"}},
                          {{"a", "b", "c"}, {"1"}, {"a (1)"}}};  // pairing stops at the shorter list
    for (const auto& c : cases) {
        ChartHarness h;
        plot_pred_contribution_pie_plotly(c.features, std::vector<double>(c.features.size(), 1.0), 100, 9,
                                          {.values = c.values});
        EXPECT_EQ(shown_figure(h.front)["data"][0]["labels"], json(c.expected));
    }
    ChartHarness h;
    plot_pred_contribution_pie_plotly({"a", "b"}, {1.0, 1.0}, 100, 2);
    const json fig = shown_figure(h.front);
    EXPECT_EQ(fig["data"][0]["labels"], json({"a", "b"}));
    EXPECT_FALSE(fig["layout"].contains("annotations"));  // every feature shown: no footnote
}

TEST(ContributionPiePlotly, ReturnedUnshownWhenAWebApplicationIsLoaded) {
    // With the web application flag set, the figure goes to the caller instead of the front end,
    // even though the notebook flag is set too.
    ChartHarness h(/*notebook=*/true, /*web_app_loaded=*/true);
    const auto fig = plot_pred_contribution_pie_plotly({"a", "b"}, {1.0, 2.0}, 100, 2);
    ASSERT_TRUE(fig);
    EXPECT_EQ(fig->data()[0]["type"], "pie");
    EXPECT_TRUE(h.front.figures.empty());
    EXPECT_TRUE(h.dir.files().empty());
}

TEST(ContributionPiePlotly, AllZeroContributionsGetZeroSharesAndANote) {
    ChartHarness h;
    plot_pred_contribution_pie_plotly({"a", "b"}, {0.0, 0.0}, 100, 2);
    const json fig = shown_figure(h.front);
    // The shares are plain zeros and not NaN, and the pie trace stays in the figure. Both features
    // are shown, so the single annotation is the no-contribution note and not a footnote.
    EXPECT_EQ(fig["data"][0]["values"], json({0.0, 0.0}));
    ASSERT_EQ(fig["layout"]["annotations"].size(), 1u);
    EXPECT_EQ(fig["layout"]["annotations"][0]["text"], kNoContributionNote);
}

}  // namespace
