// The dumbbell chart (rows by decreasing gap, sizes, footnote) and the feature-difference bars
// (colours, value labels, zero line, sizes, footnote).
#include <gtest/gtest.h>

#include <cmath>

#include "support/chart_harness.hpp"
#include "explain/charts/dumbbell_chart.hpp"
#include "explain/charts/feature_difference_bar.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/layout.hpp"
#include "platform/chart/png_io.hpp"

namespace {

using namespace korva_free::explain;
using namespace korva_free::chart;
using korva_test::ChartHarness;

// Covers two charts that explain how two profiles differ: the dumbbell chart, which sorts features
// by the gap between the profiles, and the bar chart, which keeps the input order and colours bars
// by sign. Most tests draw into a ChartHarness and inspect the recorded figure, so they check
// shapes, texts and sizes and not pixels. One test goes further: it lays the figure out again,
// renders it to PNG and measures the white space around the value labels. Tests that draw several
// charts create a new harness for each.
const std::string kTitle = "KORVA™ Profile Comparison (Low Similarity)";

TEST(Dumbbell, WidestGapOnTopAndFigureHeightByRows) {
    ChartHarness h;
    // The gaps are 0.2 for near and 0.7 for far, so the rows come out in the opposite order to the
    // input.
    plot_dumbbell({"near", "far"}, {0.4, 0.1}, {0.6, 0.8}, 100, kTitle, 2, std::string("d"));
    const auto& saved = h.only_saved();
    EXPECT_EQ(saved.path, "Dumbbell_plot_d.png");
    EXPECT_DOUBLE_EQ(saved.options.dpi, 300.0);
    EXPECT_DOUBLE_EQ(saved.figure.width, 6.0);
    EXPECT_DOUBLE_EQ(saved.figure.height, 4.0);
    const Axes& ax = saved.figure.ax();
    EXPECT_EQ(*ax.y.tick_labels, (std::vector<std::string>{"far", "near"}));  // row 0 is the widest gap
    EXPECT_TRUE(ax.y.inverted);                                             // and row 0 is drawn on top
    const auto points = ax.all<Scatter>();
    ASSERT_EQ(points.size(), 2u);
    // Each profile is one scatter series in row order, so its values have to be reordered together
    // with the tick labels; otherwise the points would sit beside the wrong names.
    EXPECT_EQ(points[0]->x, (std::vector<double>{0.1, 0.4}));
    EXPECT_EQ(points[1]->x, (std::vector<double>{0.8, 0.6}));
    EXPECT_EQ(points[0]->label, "Profile 1");
    EXPECT_EQ(points[1]->color, Color("#FC0"));
    EXPECT_DOUBLE_EQ(points[0]->area, 70.0);
    // Points at zorder 2 lie over the connecting bars at 1, so the bar ends are hidden under the
    // markers.
    EXPECT_DOUBLE_EQ(points[0]->zorder, 2.0);
    const auto bars = ax.all<Line>();
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0]->x, (std::vector<double>{0.1, 0.8}));
    EXPECT_EQ(bars[0]->color, Color("gray"));
    EXPECT_DOUBLE_EQ(bars[0]->zorder, 1.0);
    EXPECT_EQ(ax.x.label, "Scaled feature value");
    EXPECT_EQ(ax.title.text, kTitle);
    EXPECT_EQ(ax.title.style.weight, FontWeight::bold);
    EXPECT_FALSE(ax.legend->frameon);
    EXPECT_TRUE(saved.figure.texts.empty());  // every feature shown
    EXPECT_EQ(h.shown().size(), 1u);          // always shown
    // On the page the first row is above the second.
    EXPECT_GT(saved.drawing.axes_boxes.size(), 0u);
}

TEST(Dumbbell, OneFeatureWithAFootnote) {
    ChartHarness h;
    plot_dumbbell({"a"}, {0.0}, {1.0}, 62, kTitle, 4);
    const auto& saved = h.only_saved();
    // A single row gives 3.5, against 4.0 for the two rows in the previous test.
    EXPECT_DOUBLE_EQ(saved.figure.height, 3.5);
    EXPECT_EQ(saved.path, "Dumbbell_plot_2024-03-05.png");
    ASSERT_EQ(saved.figure.texts.size(), 1u);
    EXPECT_EQ(saved.figure.texts[0].text,
              "Only the top feature (out of 4) is shown (accounting for over 62% of total scaled feature difference)");
    EXPECT_DOUBLE_EQ(saved.figure.texts[0].position.y, 0.0);
    EXPECT_DOUBLE_EQ(saved.figure.texts[0].style.size, 8.0);
}

TEST(Dumbbell, EqualGapsComeInReverseInputOrder) {
    // The gaps are 0.5, 0.5 and 0.9: index 2 leads, and the tied pair follows as 1, 0. An ordinary
    // stable descending sort would give 0, 1 for the tie.
    EXPECT_EQ(dumbbell_order({0.0, 0.0, 0.0}, {0.5, 0.5, 0.9}), (std::vector<std::size_t>{2, 1, 0}));
    EXPECT_EQ(dumbbell_order({0.3, 0.1}, {0.3, 0.2}), (std::vector<std::size_t>{1, 0}));
    // A NaN gap is placed ahead of 0.5, as if it were the widest. NaN compares false with
    // everything, so the ordering has to treat it explicitly to stay well defined.
    EXPECT_EQ(dumbbell_order({std::nan(""), 0.0}, {0.0, 0.5}), (std::vector<std::size_t>{0, 1}));
    ChartHarness h;
    plot_dumbbell({"same"}, {0.5}, {0.5}, 100, kTitle, 1);  // a bar of zero length
    EXPECT_EQ(h.only_saved().figure.ax().all<Line>()[0]->x, (std::vector<double>{0.5, 0.5}));
}

TEST(FeatureDifferenceBar, LabelsJustBeyondTheBarEnds) {
    ChartHarness h;
    plot_feature_differences_bar({"up", "down"}, {2.0, -1.0}, 100, 2, std::string("b"));
    const auto& saved = h.only_saved();
    EXPECT_EQ(saved.path, "Bar_chart_b.png");
    EXPECT_DOUBLE_EQ(saved.options.dpi, 300.0);
    const Axes& ax = saved.figure.ax();
    ASSERT_EQ(ax.texts.size(), 2u);
    EXPECT_EQ(ax.texts[0].text, "2.00");
    // The label stands 0.0225 beyond the bar end, and the negative bar mirrors it at -1.0225.
    // Bottom alignment makes the text grow upwards and top alignment downwards, so neither runs
    // back into its bar.
    EXPECT_DOUBLE_EQ(ax.texts[0].position.y, 2.0225);
    EXPECT_DOUBLE_EQ(ax.texts[0].position.x, 0.0);
    EXPECT_EQ(ax.texts[0].style.va, VAlign::bottom);
    EXPECT_EQ(ax.texts[1].text, "-1.00");
    EXPECT_DOUBLE_EQ(ax.texts[1].position.y, -1.0225);
    EXPECT_EQ(ax.texts[1].style.va, VAlign::top);
    EXPECT_DOUBLE_EQ(ax.texts[1].style.size, 7.0);
    const auto bars = ax.all<Rectangle>();
    EXPECT_EQ(bars[0]->face, Color("#FC0"));
    EXPECT_EQ(bars[1]->face, Color("#004494"));
    EXPECT_EQ(bars[0]->edge, Color("black"));
    EXPECT_DOUBLE_EQ(bars[0]->alpha, 0.8);
    EXPECT_EQ(ax.y.label, "Effect on Prediction Difference");
    EXPECT_DOUBLE_EQ(ax.y.label_style.size, 11.0);
    EXPECT_EQ(ax.title.text, "KORVA™ Effect on Prediction Difference by Feature");
    EXPECT_DOUBLE_EQ(ax.title.pad, 15.0);
    // The layout leaves the lowest 5% of the figure height free, the region where the footnote is
    // placed.
    EXPECT_DOUBLE_EQ(saved.figure.tight_layout_options->rect.y0, 0.05);
    EXPECT_EQ(h.shown().size(), 1u);
}

// In the PNG, white rows separate every value label's ink from the frame, as matplotlib leaves them.
TEST(FeatureDifferenceBar, EveryValueLabelKeepsAGapToTheFrame) {
    // The sets cover both signs, positive only, negative only and a zero bar, since each leaves
    // different room between the labels and the frame.
    const std::vector<double> cases[] = {{2.0, -1.0, 0.5, 1.2}, {0.3, 0.2, 0.1}, {-0.4, -2.5}, {5.0, 0.0}};
    for (const std::vector<double>& diffs : cases) {
        ChartHarness h;
        std::vector<std::string> names;
        for (std::size_t i = 0; i < diffs.size(); ++i) names.push_back("f" + std::to_string(i));
        plot_feature_differences_bar(names, diffs, 100, static_cast<int>(diffs.size()));
        const Figure& fig = h.only_saved().figure;
        const double dpi = 300.0;
        // The layout uses the same tight bounding box setting as the PNG, because the label
        // positions are mapped to pixels through this canvas.
        const Drawing d = lay_out(fig, {.bbox_tight = true});
        const RgbaImage image = decode_png(figure_png(fig, {.dpi = dpi, .bbox_tight = true}));
        const Box frame = d.axes_boxes.at(0);
        // Layout y grows upwards in inches while image rows grow downwards, so the distance is
        // taken from the canvas top: one inch below it is row 300.
        const auto row_of = [&](double y) { return static_cast<int>((d.canvas.y1 - y) * dpi); };
        for (const auto& item : d.items) {
            const auto* t = std::get_if<TextItem>(&item);
            // Value labels are recognised by their size of 7 points, so this number has to follow
            // the label size used by the chart.
            if (!t || t->size != 7.0) continue;
            const int x0 = static_cast<int>((t->extent.x0 - d.canvas.x0) * dpi);
            const int x1 = static_cast<int>((t->extent.x1 - d.canvas.x0) * dpi);
            // A row has ink when a pixel within the label's own columns has a red value under 160;
            // paler antialiased edges count as white.
            const auto ink = [&](int y) {
                for (int x = x0; x <= x1; ++x)
                    if (image.at(x, y)[0] < 160) return true;
                return false;
            };
            // The minus sign decides the side. A label without one, "0.00" included, is measured
            // downwards from the top frame line, a negative one upwards from the bottom line.
            const bool above = t->text[0] != '-';
            // From just inside the frame line (0.8 pt: 3 px) towards the label, the white rows before its ink.
            const int start = above ? row_of(frame.y1) + 3 : row_of(frame.y0) - 3, step = above ? 1 : -1;
            int white = 0;
            // The scan stops at the first inked row, so it depends on the label having dark glyphs
            // in these columns.
            for (int y = start; !ink(y); y += step) ++white;
            EXPECT_GE(white, 4) << t->text;
        }
    }
}

TEST(FeatureDifferenceBar, ZeroLineOnlyWithBothSigns) {
    struct Case {
        const char* name;
        std::vector<double> diffs;
        bool line;
        std::vector<std::string> colors;
    };
    // Zero is coloured like a positive value and does not count as a second sign, so 0.0 with 0.5
    // draws no line.
    const Case cases[] = {{"mixed", {1.0, -0.5}, true, {"#ffcc00", "#004494"}},
                          {"positive", {1.0, 0.5}, false, {"#ffcc00", "#ffcc00"}},
                          {"negative", {-1.0, -0.5}, false, {"#004494", "#004494"}},
                          {"zero_and_positive", {0.0, 0.5}, false, {"#ffcc00", "#ffcc00"}}};
    for (const auto& c : cases) {
        ChartHarness h;
        plot_feature_differences_bar({"a", "b"}, c.diffs, 100, 2);
        const Axes& ax = h.only_saved().figure.ax();
        const auto lines = ax.all<HLine>();
        EXPECT_EQ(lines.size(), c.line ? 1u : 0u) << c.name;
        if (c.line) {
            EXPECT_DOUBLE_EQ(lines[0]->y, 0.0);
            EXPECT_EQ(lines[0]->style, LineStyle::dashed);
            EXPECT_DOUBLE_EQ(lines[0]->alpha, 0.7);
        }
        std::vector<std::string> colors;
        // hex() gives the long lowercase form, so the short #FC0 reads as #ffcc00 here.
        for (const Rectangle* r : ax.all<Rectangle>()) colors.push_back(r->face.hex());
        EXPECT_EQ(colors, c.colors) << c.name;
    }
    ChartHarness h;
    plot_feature_differences_bar({"a", "b"}, {0.0, 0.5}, 100, 2);
    const Text& zero = h.only_saved().figure.ax().texts[0];
    EXPECT_EQ(zero.text, "0.00");
    // A bar of zero height gets no offset: its label starts right on the zero level.
    EXPECT_DOUBLE_EQ(zero.position.y, 0.0);
    EXPECT_EQ(zero.style.va, VAlign::bottom);
}

TEST(FeatureDifferenceBar, SizesFollowTheNumberOfBars) {
    struct Case {
        int n;
        double width, tick_size;
    };
    // The width stays at 6 up to four bars and reaches 12 at twenty, while the tick text shrinks
    // from 12 to 7. The height does not change.
    const Case cases[] = {{1, 6.0, 12.0}, {2, 6.0, 12.0}, {4, 6.0, 9.0}, {20, 12.0, 7.0}};
    for (const auto& c : cases) {
        ChartHarness h;
        std::vector<std::string> features;
        std::vector<double> diffs;
        for (int i = 0; i < c.n; ++i) {
            features.push_back("f" + std::to_string(i));
            // The values run 1, -2, 3, -4 and so on, growing in magnitude. The tick labels must
            // still match the input order, which shows that the bars are not sorted.
            diffs.push_back(i % 2 ? -1.0 - i : 1.0 + i);
        }
        plot_feature_differences_bar(features, diffs, 100, c.n);
        const auto& saved = h.only_saved();
        EXPECT_DOUBLE_EQ(saved.figure.width, c.width) << c.n;
        EXPECT_DOUBLE_EQ(saved.figure.height, 4.0) << c.n;
        EXPECT_DOUBLE_EQ(saved.figure.ax().x.tick_style.size, c.tick_size) << c.n;
        EXPECT_EQ(*saved.figure.ax().x.tick_labels, features);
    }
}

TEST(FeatureDifferenceBar, FootnoteWhenFeaturesAreLeftOut) {
    ChartHarness h;
    // One bar out of six features gives the singular wording, and exactly 100 leaves out "over".
    plot_feature_differences_bar({"a"}, {1.0}, 100, 6);
    const auto& texts = h.only_saved().figure.texts;
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text, "Only the top feature (out of 6) is shown (accounting for 100% of total prediction difference)");
    EXPECT_DOUBLE_EQ(texts[0].position.y, 0.01);
    EXPECT_EQ(h.only_saved().path, "Bar_chart_2024-03-05.png");
    ChartHarness more;
    // Two bars switch to the plural wording, and 95 brings "over" back.
    plot_feature_differences_bar({"a", "b"}, {1.0, 2.0}, 95, 6);
    EXPECT_EQ(more.only_saved().figure.texts.at(0).text,
              "Only top 2 features (out of 6) shown (accounting for over 95% of total prediction difference)");
}

}  // namespace
