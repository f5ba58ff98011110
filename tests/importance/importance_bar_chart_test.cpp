// The importance bar chart: its colour scales and norms against matplotlib's colour maps, what is
// drawn (bars, order, frame, titles, colour bar), the file it writes and its resolution, and the
// lines printed instead of a chart.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <sstream>

#include "importance/importance_bar_chart.hpp"
#include "importance/importance_test_support.hpp"
#include "platform/chart/png_io.hpp"
#include "support/chart_harness.hpp"

namespace {

using namespace korva_free;
using korva_free::importance::ScoreTable;
using korva_free::importance::bar_color_scale;
using korva_free::importance::plot_importance_bar_chart;

// Most tests build a `ScoreTable` from names, scores and optional directions, pass it to
// `plot_importance_bar_chart` and then read the recorded figure, the printed line or the PNG;
// colour scales and titles are also checked alone. Whether directions are present decides between
// the teal chart and the signed one. Drawing a signed chart also changes the table, which
// afterwards yields one signed column, so the table is checked after the plot call. A skipped
// chart leaves the directions in place.
std::vector<std::string> names_of(std::size_t p) {
    std::vector<std::string> names;
    for (std::size_t j = 0; j < p; ++j) names.push_back("f" + std::to_string(j));
    return names;
}

Eigen::VectorXd descending(std::size_t p) {
    Eigen::VectorXd v(static_cast<Eigen::Index>(p));
    // Counts down from p to 1 and is then scaled to sum to 1, so the scores are already ranked and
    // have no ties. For p = 11 the sum is 66, the first score 11 / 66 and the last 1 / 66.
    for (std::size_t j = 0; j < p; ++j) v(static_cast<Eigen::Index>(j)) = static_cast<double>(p - j);
    return v / v.sum();
}

// Within one unit of 255, as matplotlib's 256-entry tables stand apart from the colour stops.
void expect_rgb(const chart::Color& c, const Eigen::RowVectorXd& rgb, const std::string& what) {
    // Channels are stored from 0 to 1, while the fixtures use 0 to 255.
    EXPECT_NEAR(c.rgba().r * 255.0, rgb(0), 1.0) << what;
    EXPECT_NEAR(c.rgba().g * 255.0, rgb(1), 1.0) << what;
    EXPECT_NEAR(c.rgba().b * 255.0, rgb(2), 1.0) << what;
}

TEST(ImportanceBarChart, ColourScalesEqualMatplotlib) {
    const auto fx = korva_test::importance_fixture("importance_call.txt");
    struct Case {
        const char* name;
        bool signed_chart;
        double most_neg, most_pos;
    };
    // The signs of the extremes choose the scale: no negative value gives grey to red, no positive
    // one blue to grey, both the diverging scale. An unsigned chart uses teal whatever the range.
    // The name only selects the fixture keys.
    const Case cases[] = {{"gray_to_red", true, 0.0, 0.4},
                          {"blue_to_gray", true, -0.3, 0.0},
                          {"blue_gray_red", true, -0.2, 0.5},
                          {"teal_gradient", false, 0.0, 0.35}};
    for (const Case& c : cases) {
        const chart::ColorScale scale = bar_color_scale(c.signed_chart, c.most_neg, c.most_pos);
        const Eigen::VectorXd values = fx.vector(std::string("colour_") + c.name + "_values");
        const Eigen::MatrixXd rgb = fx.matrix(std::string("colour_") + c.name + "_rgb");
        for (Eigen::Index i = 0; i < values.size(); ++i)
            expect_rgb(scale(values(i)), rgb.row(i), std::string(c.name) + " at " + std::to_string(values(i)));
    }
    // Both slopes of the diverging scale span −0.5 … 0.5, grey at zero, the ends at their colours.
    const chart::ColorScale diverging = bar_color_scale(true, -0.2, 0.5);
    // The larger magnitude, 0.5, sets both ends, so equal strengths get equally strong colours on
    // either side of zero.
    EXPECT_EQ(diverging.vmin(), -0.5);
    EXPECT_EQ(diverging.vmax(), 0.5);
    expect_rgb(diverging(0.0), Eigen::RowVector3d(0xd3, 0xd3, 0xd3), "zero");
    EXPECT_EQ(diverging(0.5).hex(), "#ff0051");
    // On the symmetric range -0.2 is only 40% of the way from grey to blue. In the one-sided scale
    // on the next line -0.3 is the end itself and gets the full blue.
    EXPECT_NE(diverging(-0.2).hex(), "#008bfb");
    EXPECT_EQ(bar_color_scale(true, -0.3, 0.0)(-0.3).hex(), "#008bfb");
    EXPECT_EQ(bar_color_scale(false, 0.0, 0.3)(0.3).hex(), "#0abab5");
    EXPECT_EQ(bar_color_scale(false, 0.0, 0.3)(0.0).hex(), "#d0f5f3");
}

TEST(ImportanceBarChart, UnsignedChartOfTheTopTen) {
    std::ostringstream out;
    korva_test::ChartHarness h;
    // Eleven features are one more than the chart shows, so the last one must be missing from bars
    // and labels.
    ScoreTable table(names_of(11), descending(11), std::nullopt);
    plot_importance_bar_chart(table, "Direct", 11, std::string("run1"), out);
    const auto& saved = h.only_saved();
    EXPECT_EQ(saved.path, "Direct_Importance_plot_run1.png");
    EXPECT_DOUBLE_EQ(saved.options.dpi, 500.0);
    EXPECT_TRUE(saved.options.bbox_tight);
    EXPECT_DOUBLE_EQ(saved.figure.width, 6.4);
    const chart::Axes& ax = saved.figure.ax();
    EXPECT_EQ(ax.title.text, "KORVA™ Top 10 Direct Variable Importance Scores");
    EXPECT_EQ(ax.x.label, "Relative Importance");
    const auto bars = ax.all<chart::Rectangle>();
    ASSERT_EQ(bars.size(), 10u);
    // The bar length is the unrounded share, compared exactly.
    EXPECT_EQ(bars[0]->width, table.importance()(0));
    EXPECT_EQ(bars[0]->face.hex(), "#0abab5");
    EXPECT_EQ(*ax.y.tick_labels, std::vector<std::string>(names_of(10)));
    // Bars are placed from position 0 upwards; inverting the axis brings the most important one to
    // the top.
    EXPECT_TRUE(ax.y.inverted);
    EXPECT_TRUE(ax.spines.bottom && !ax.spines.left && !ax.spines.right && !ax.spines.top);
    EXPECT_FALSE(ax.colorbar.has_value());
    EXPECT_EQ(h.shown().size(), 1u);
    EXPECT_FALSE(table.ranked(2).names().empty());
}

TEST(ImportanceBarChart, SignedChartWithItsColourBarDropsTheDirections) {
    std::ostringstream out;
    korva_test::ChartHarness h;
    const Eigen::VectorXd importance = (Eigen::VectorXd(3) << 0.5, 0.3, 0.2).finished();
    // The directions differ in size from the shares on purpose, so the checks can tell which of
    // the two sets the length and which the colour.
    ScoreTable table({"a", "b", "c"}, importance, (Eigen::VectorXd(3) << -0.2, 0.5, 0.0).finished());
    plot_importance_bar_chart(table, "Systemic", 3, std::nullopt, out);
    const auto& saved = h.only_saved();
    EXPECT_EQ(saved.path, "Systemic_Importance_plot_2024-03-05.png");
    const chart::Axes& ax = saved.figure.ax();
    EXPECT_EQ(ax.title.text, "KORVA™ Systemic Variable Importance Scores (Signed)");
    const auto bars = ax.all<chart::Rectangle>();
    ASSERT_EQ(bars.size(), 3u);
    EXPECT_EQ(bars[0]->width, -0.5);  // drawn to the left
    EXPECT_EQ(bars[2]->width, 0.0);   // a zero direction: a bar of no length
    // Colour follows the direction, not the length: b has a share of only 0.3, but its direction
    // 0.5 is the largest and takes the full red.
    EXPECT_EQ(bars[1]->face.hex(), "#ff0051");
    expect_rgb(bars[2]->face, Eigen::RowVector3d(0xd3, 0xd3, 0xd3), "zero direction");
    ASSERT_TRUE(ax.colorbar.has_value());
    EXPECT_DOUBLE_EQ(ax.colorbar->fraction, 0.046);
    EXPECT_DOUBLE_EQ(ax.colorbar->pad, 0.04);
    EXPECT_EQ(ax.colorbar->label, "Direction (negative → positive)");
    // The range comes from the directions -0.2 and 0.5 and is widened to be symmetric.
    EXPECT_EQ(ax.colorbar->scale.vmin(), -0.5);
    // Plotting has folded the directions into the scores, so one signed column is left.
    EXPECT_EQ(table.ranked(2).names(), (std::vector<std::string>{"Signed Importance"}));
}

TEST(ImportanceBarChart, TitlesByCountAndSign) {
    // The "Top 10" wording starts above ten features: exactly ten are all shown and need no such
    // note, while twelve do.
    EXPECT_EQ(importance::importance_chart_title("Model-Class", 10, false), "KORVA™ Model-Class Variable Importance Scores");
    EXPECT_EQ(importance::importance_chart_title("Direct", 12, true), "KORVA™ Top 10 Direct Variable Importance Scores (Signed)");
}

TEST(ImportanceBarChart, NothingToDrawPrintsALine) {
    struct Case {
        Eigen::VectorXd importance;
        std::optional<Eigen::VectorXd> colors;
        const char* line;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The second case has non-zero shares but zero directions, so each signed score is share times
    // 0 and nothing is left to draw. In the last two a single NaN, in the shares or in the
    // directions, is enough to skip the whole chart.
    const Case cases[] = {
        {Eigen::VectorXd::Zero(3), std::nullopt, "All importance scores are zero, skipping plot.\n"},
        {(Eigen::VectorXd(3) << 0.5, 0.5, 0.0).finished(), Eigen::VectorXd::Zero(3),
         "All importance scores are zero, skipping plot.\n"},
        {(Eigen::VectorXd(3) << 0.5, 0.5, nan).finished(), std::nullopt,
         "⚠️ Some importance scores are not numbers, skipping plot.\n"},
        {(Eigen::VectorXd(3) << 0.5, 0.3, 0.2).finished(), (Eigen::VectorXd(3) << 1.0, nan, -1.0).finished(),
         "⚠️ Some importance scores are not numbers, skipping plot.\n"},
    };
    for (const Case& c : cases) {
        // A fresh harness for each case, so the empty record below cannot be affected by an
        // earlier case.
        korva_test::ChartHarness h;
        std::ostringstream out;
        ScoreTable table({"a", "b", "c"}, c.importance, c.colors);
        plot_importance_bar_chart(table, "Direct", 3, std::nullopt, out);
        EXPECT_EQ(out.str(), c.line);
        EXPECT_TRUE(h.recorder.records().empty());
        EXPECT_EQ(table.ranked(2).n_cols(), c.colors ? 2u : 1u);  // a signed table keeps its directions
    }
}

TEST(ImportanceBarChart, WrittenFileCarriesItsResolutionAndBarColours) {
    std::ostringstream out;
    korva_test::ScopedWorkDir dir;
    // Stands in for the clock that the chart harness provides elsewhere; the harness is left out
    // so that a real PNG is written.
    korva_free::clock::TestClock clock(korva_test::kTestDate);
    ScoreTable table({"a", "b", "c"}, (Eigen::VectorXd(3) << 0.6, 0.3, 0.1).finished(), std::nullopt);
    plot_importance_bar_chart(table, "Direct", 3, std::string("run1"), out);
    ASSERT_TRUE(std::filesystem::exists("Direct_Importance_plot_run1.png"));
    const chart::RgbaImage image = chart::decode_png(chart::read_file("Direct_Importance_plot_run1.png"));
    EXPECT_NEAR(*image.dpi, 500.0, 0.1);
    // Some pixel of the image is the top bar's colour.
    bool found = false;
    // Checks every third pixel in both directions, one in nine, which is ample because a bar at
    // 500 dpi covers far more than three pixels each way.
    for (int y = 0; y < image.height && !found; y += 3)
        for (int x = 0; x < image.width && !found; x += 3) {
            const std::uint8_t* px = image.at(x, y);
            // The match is exact because the largest share takes the end colour #0abab5 and the
            // inside of a bar is not blended with the background as its edges may be.
            found = px[0] == 0x0a && px[1] == 0xba && px[2] == 0xb5;
        }
    EXPECT_TRUE(found);
}

}  // namespace
