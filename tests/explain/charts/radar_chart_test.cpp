// The radar charts: axes from twelve o'clock clockwise, closed outlines, ring labels, footnotes,
// file and resolution, and the interactive radar.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/chart_harness.hpp"
#include "explain/charts/radar_chart.hpp"

namespace {

using namespace korva_free::explain;
using namespace korva_free::chart;
using korva_test::ChartHarness;
using nlohmann::json;

// Draws radars from profiles that are already scaled and examines what the harness captured. For
// plot_radar that is the figure's own elements, the laid-out drawing, and the file name and
// options of the save. For plot_radar_plotly it is the JSON handed to the front end, with nothing
// written to disk. The tests call the drawing functions directly, so axis order and values arrive
// exactly as given here. Every chart gets a fresh harness, which keeps the captured results of
// different calls apart.
const std::string kTitle = "KORVA™ Profile Comparison (High Similarity)";

TEST(Radar, ThreeAxesAtZeroOneTwentyAndTwoFortyDegreesClockwiseFromTheTop) {
    ChartHarness h;
    plot_radar({"a", "b", "c"}, {0.5, 0.5, 0.5}, {0.9, 0.2, 0.6}, 100, kTitle, 3);
    const auto& saved = h.only_saved();
    const Axes& ax = saved.figure.ax();
    EXPECT_EQ(ax.kind, AxesKind::polar);
    const auto lines = ax.all<Line>();
    ASSERT_EQ(lines.size(), 2u);
    const double third = 2.0 * std::numbers::pi / 3.0;
    // On polar axes x is the angle in radians and y the radius. The first point is repeated to
    // close the outline, with angle 0 again rather than a full turn, so three features give four
    // points.
    EXPECT_EQ(lines[0]->x, (std::vector<double>{0.0, third, 2.0 * third, 0.0}));  // closed outline
    EXPECT_EQ(lines[1]->y, (std::vector<double>{0.9, 0.2, 0.6, 0.9}));
    EXPECT_EQ(lines[0]->label, "Profile 1");
    EXPECT_EQ(lines[0]->color, Color("#004494"));
    EXPECT_EQ(lines[1]->color, Color("#FC0"));
    EXPECT_DOUBLE_EQ(lines[0]->markersize, 4.0);
    const auto fills = ax.all<Polygon>();
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_DOUBLE_EQ(fills[0]->alpha, 0.3);
    EXPECT_DOUBLE_EQ(fills[1]->alpha, 0.33);
    EXPECT_DOUBLE_EQ(fills[1]->zorder, 2.0);
    EXPECT_EQ(*ax.x.tick_labels, (std::vector<std::string>{"a", "b", "c"}));
    // The list has to be set and empty, which differs from leaving it unset: the rings get their
    // percentages as separate texts.
    EXPECT_TRUE(ax.y.tick_labels && ax.y.tick_labels->empty());
    EXPECT_EQ(ax.polar.frame_color, Color("lightgrey"));
    // Fixed limits keep the radius comparable between charts, whatever the largest value of the
    // two profiles is.
    EXPECT_EQ(ax.y.limits, (std::pair{0.0, 1.0}));

    // On the page: profile 1's markers sit on a circle of radius 0.5 at 0°, 120° and 240° clockwise
    // from the top.
    std::vector<Point> markers;
    for (const auto& item : saved.drawing.items)
        if (const auto* p = std::get_if<PathItem>(&item); p && p->role == Role::marker) markers.push_back(p->bounds().center());
    // The count must hold before the loop below reads the first three markers as those of profile
    // 1.
    ASSERT_EQ(markers.size(), 8u);  // two closed outlines of four points
    const Point c = saved.drawing.axes_boxes[0].center();
    for (int k = 0; k < 3; ++k) {
        // Passing x before y to atan2 measures from straight up, growing clockwise: a point
        // directly to the right gives 90°. The third marker comes out as −120°, which the fmod
        // line turns into 240°.
        const double clockwise = std::atan2(markers[k].x - c.x, markers[k].y - c.y) * 180.0 / std::numbers::pi;
        EXPECT_NEAR(std::fmod(clockwise + 360.0, 360.0), 120.0 * k, 1e-6) << k;
    }
}

TEST(Radar, RingLabelsStandJustClockwiseOfTheTopAxis) {
    ChartHarness h;
    plot_radar({"a", "b", "c"}, {0.2, 0.4, 0.6}, {0.5, 0.5, 0.5}, 100, kTitle, 3);
    const Axes& ax = h.only_saved().figure.ax();
    ASSERT_EQ(ax.texts.size(), 5u);
    const std::vector<std::string> expected = {"20%", "40%", "60%", "80%", "100%"};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(ax.texts[i].text, expected[i]);
        // Two degrees converted to radians, which moves the labels off the vertical axis line.
        EXPECT_DOUBLE_EQ(ax.texts[i].position.x, 2.0 * std::numbers::pi / 180.0);
        // The radius matches the percentage, 0.2 for "20%" up to 1.0 for "100%". A tolerance is
        // needed because 0.2 times 3 is not exactly 0.6 in doubles.
        EXPECT_NEAR(ax.texts[i].position.y, 0.2 * (i + 1), 1e-12);
        EXPECT_EQ(ax.texts[i].style.va, VAlign::bottom);
        EXPECT_DOUBLE_EQ(ax.texts[i].style.size, 8.0);
    }
    EXPECT_EQ(ax.title.text, kTitle);
    EXPECT_DOUBLE_EQ(ax.title.pad, 20.0);
    EXPECT_TRUE(ax.grid.visible);
    EXPECT_DOUBLE_EQ(ax.grid.alpha, 0.6);
    // Both the legend and its anchor are optional, so they are asserted before the lines below
    // dereference them.
    ASSERT_TRUE(ax.legend && ax.legend->anchor);
    EXPECT_EQ(ax.legend->loc, LegendLoc::lower_right);
    EXPECT_DOUBLE_EQ(ax.legend->anchor->x, 1.25);
    EXPECT_DOUBLE_EQ(ax.legend->anchor->y, -0.05);
}

TEST(Radar, FootnoteFileAndShowing) {
    struct Case {
        // p_root is the number of features in the whole model, of which the chart shows the four
        // passed in.
        int n, p_root;
        double explained;
        std::vector<std::string> expected;
    };
    // A share of exactly 100 is stated plainly, while 97 becomes "over 97%". When all four of four
    // features are shown there is no footnote, even at 97.
    const Case cases[] = {
        {4, 9, 100, {"Only top 4 features (out of 9) shown (accounting for 100% of total scaled feature difference)"}},
        {4, 9, 97, {"Only top 4 features (out of 9) shown (accounting for over 97% of total scaled feature difference)"}},
        {4, 4, 97, {}},
    };
    for (const auto& c : cases) {
        ChartHarness h;
        const std::vector<std::string> features = {"a", "b", "c", "d"};
        // With plot off the chart is still saved, but the harness must see nothing shown.
        plot_radar(features, {0.1, 0.2, 0.3, 0.4}, {0.4, 0.3, 0.2, 0.1}, c.explained, kTitle, c.p_root,
                   {.filename = "cmp", .plot = false});
        const auto& saved = h.only_saved();
        EXPECT_EQ(saved.path, "Radar_chart_cmp.png");
        EXPECT_DOUBLE_EQ(saved.options.dpi, 400.0);
        EXPECT_TRUE(saved.options.bbox_tight);
        EXPECT_DOUBLE_EQ(saved.figure.width, 6.0);
        EXPECT_EQ(korva_test::figure_texts(saved.figure), c.expected);
        // The case without a footnote has no text whose position could be read.
        if (!saved.figure.texts.empty()) {
            EXPECT_DOUBLE_EQ(saved.figure.texts[0].position.y, 0.02);
        }
        EXPECT_TRUE(h.shown().empty());
    }
    // With the options left at their defaults the file name ends in a date and the chart is shown
    // once.
    ChartHarness h;
    plot_radar({"a", "b", "c"}, {0.1, 0.2, 0.3}, {0.3, 0.2, 0.1}, 100, kTitle, 3);
    EXPECT_EQ(h.only_saved().path, "Radar_chart_2024-03-05.png");
    EXPECT_EQ(h.shown().size(), 1u);
}

TEST(RadarPlotly, ClosedPolarTracesAndANoteWhenFeaturesAreLeftOut) {
    ChartHarness h;
    // A file name is passed on purpose: the interactive chart ignores it, returns nothing that
    // tests true, and leaves the directory empty.
    EXPECT_FALSE(plot_radar_plotly({"a", "b", "c"}, {0.1, 0.5, 0.9}, {0.9, 0.5, 0.1}, 80, kTitle, 5,
                                   {.filename = "never_written"}));
    ASSERT_EQ(h.front.figures.size(), 1u);
    const json fig = json::parse(h.front.figures[0]);
    ASSERT_EQ(fig["data"].size(), 2u);
    const json& first = fig["data"][0];
    EXPECT_EQ(first["type"], "scatterpolar");
    EXPECT_EQ(first["r"], json({0.1, 0.5, 0.9, 0.1}));
    // The angles are given as feature names, so the first name is repeated together with its
    // radius to close the shape.
    EXPECT_EQ(first["theta"], json({"a", "b", "c", "a"}));
    EXPECT_EQ(first["fill"], "toself");
    EXPECT_EQ(first["name"], "Profile 1");
    EXPECT_EQ(first["line"]["color"], "#004494");
    EXPECT_EQ(fig["data"][1]["line"]["color"], "#FC0");
    const json& layout = fig["layout"];
    EXPECT_EQ(layout["title"]["text"], kTitle);
    // The whole object is compared, so an additional key on the radial axis would fail here too.
    EXPECT_EQ(layout["polar"]["radialaxis"], json({{"visible", true}, {"showticklabels", false}}));
    EXPECT_EQ(layout["showlegend"], true);
    EXPECT_EQ(layout["margin"], json({{"t", 100}, {"b", 80}, {"l", 50}, {"r", 50}}));
    ASSERT_EQ(layout["annotations"].size(), 1u);
    EXPECT_EQ(layout["annotations"][0]["text"],
              "Note: Only top 3 features (out of 5) shown (accounting for over 80% of total scaled feature difference)");
    EXPECT_EQ(layout["annotations"][0]["y"], -0.15);
    EXPECT_EQ(layout["annotations"][0]["align"], "center");
    EXPECT_EQ(layout["annotations"][0]["font"], json({{"size", 10}, {"color", "gray"}}));
    EXPECT_TRUE(h.dir.files().empty());
    EXPECT_TRUE(h.recorder.records().empty());

    ChartHarness all;
    plot_radar_plotly({"a"}, {0.1}, {0.2}, 80, kTitle, 1);
    // When the model has no further features the key is left out altogether, not written as an
    // empty list.
    EXPECT_FALSE(json::parse(all.front.figures.at(0))["layout"].contains("annotations"));
    ChartHarness one;
    // One feature shown out of four switches the note to its singular wording.
    plot_radar_plotly({"a"}, {0.1}, {0.2}, 62, kTitle, 4);
    EXPECT_EQ(json::parse(one.front.figures.at(0))["layout"]["annotations"][0]["text"],
              "Note: Only the top feature (out of 4) is shown (accounting for over 62% of total scaled feature difference)");
}

}  // namespace
