// Where the layout puts things: text alignment, the canvas of a tight bounding box, the tight
// layout's room for decorations and figure texts, legends, inverted and polar axes.
#include <gtest/gtest.h>

#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/chart/drawn_items.hpp"
#include "platform/chart/layout.hpp"
#include "platform/chart/layout_detail.hpp"
#include "platform/chart/text_metrics.hpp"

namespace {

using namespace korva_free::chart;

using korva_test::paths_of;
using korva_test::texts_of;

// Joins the bounds of the drawn items and skips the background, so the result measures the content
// and not the page behind it. An item that holds no text must be a path, otherwise std::get
// throws.
Box content_of(const Drawing& d) {
    Box b;
    for (const auto& item : d.items) {
        if (const auto* t = std::get_if<TextItem>(&item)) b.include(t->extent);
        else if (const auto& p = std::get<PathItem>(item); p.role != Role::background) b.include(p.bounds());
    }
    return b;
}

// A busy chart: title, axis labels, tick labels, a legend, a super-title and a footnote.
Figure busy_chart() {
    // The tests that use this chart look texts up by role and order, such as the x label before
    // the y label, and rely on the 6 by 4 inch size. It is returned by value, so a caller may
    // change its figure freely.
    Figure fig = Figure::subplots(6.0, 4.0);
    Axes& ax = fig.ax();
    ax.plot({0.0, 1.0, 2.0}, {3.0, -1.0, 2.0}, {.label = "a long legend entry"});
    ax.set_title("An axes title that is quite long", {.size = 14.0, .weight = FontWeight::bold}, 15.0);
    ax.set_xlabel("horizontal");
    ax.set_ylabel("vertical label", {.size = 11.0});
    ax.legend = LegendSpec{};
    fig.set_suptitle("Figure title", {.size = 18.0}, 1.0);
    // The position is in fractions of the figure: centred, and 0.01 * 4 = 0.04 inch above the
    // bottom edge, right where the x label would like to go.
    fig.text(0.5, 0.01, "A footnote at the bottom", {.size = 8.0, .color = "gray", .ha = HAlign::center});
    return fig;
}

TEST(TextPlacement, AlignsTheTextBoxOnItsAnchor) {
    // The exact size depends on the font, so it is bounded loosely here, and the placement below
    // is checked against the measured value.
    const TextSize size = measure_text("Profile", 10.0, FontWeight::normal);
    EXPECT_GT(size.width, 20.0);
    EXPECT_LT(size.width, 50.0);
    EXPECT_GT(size.height, 10.0);
    // Text is measured in points and placed in inches, 72 points to the inch.
    const double w = size.width / 72.0, h = size.height / 72.0;
    struct Case {
        HAlign ha;
        VAlign va;
        double x0, y1;  // expected left and top edges for an anchor at (1, 1)
    };
    // Page y grows upwards, so y1 is the top edge. A top-aligned box hangs from the anchor (y1 =
    // 1), a bottom-aligned one stands on it (y1 = 1 + h), and a baseline-aligned one rises by the
    // ascent, with the rest of its height below the anchor.
    const Case cases[] = {{HAlign::left, VAlign::top, 1.0, 1.0},
                          {HAlign::center, VAlign::center, 1.0 - w / 2, 1.0 + h / 2},
                          {HAlign::right, VAlign::bottom, 1.0 - w, 1.0 + h},
                          {HAlign::left, VAlign::baseline, 1.0, 1.0 + size.ascent / 72.0}};
    for (const auto& c : cases) {
        // The style names no size or weight, so the result matches the measurement above as long
        // as the defaults are 10 points and normal weight.
        const TextItem t = detail::place_text("Profile", {1.0, 1.0}, {.ha = c.ha, .va = c.va}, Role::text);
        EXPECT_NEAR(t.extent.x0, c.x0, 1e-12);
        EXPECT_NEAR(t.extent.y1, c.y1, 1e-12);
        EXPECT_NEAR(t.extent.width(), w, 1e-12);
    }
    // A text turned by 90 degrees is as wide as the straight one is high, and aligned by that box.
    const TextItem turned = detail::place_text("Profile", {1.0, 1.0}, {.ha = HAlign::right, .va = VAlign::center,
                                                                        .rotation = 90.0}, Role::text);
    EXPECT_NEAR(turned.extent.width(), h, 1e-9);
    EXPECT_NEAR(turned.extent.height(), w, 1e-9);
    // Alignment is applied to the box after the turn: right alignment puts the turned box's right
    // edge on the anchor, not the end of the straight text.
    EXPECT_NEAR(turned.extent.x1, 1.0, 1e-9);
    EXPECT_NEAR(turned.extent.center().y, 1.0, 1e-9);
}

TEST(Layout, TightBoundingBoxIsTheContentPaddedByATenthOfAnInch) {
    const Drawing d = lay_out(busy_chart(), {.bbox_tight = true});
    // The expected canvas is derived from the same drawing, so the test holds whatever size the
    // fonts give the texts.
    const Box content = content_of(d);
    // The canvas follows the content on all four sides, so its lower left corner need not be (0,
    // 0). Code that turns page points into pixels has to subtract that corner.
    EXPECT_NEAR(d.canvas.x0, content.x0 - 0.1, 1e-12);
    EXPECT_NEAR(d.canvas.y0, content.y0 - 0.1, 1e-12);
    EXPECT_NEAR(d.canvas.x1, content.x1 + 0.1, 1e-12);
    EXPECT_NEAR(d.canvas.y1, content.y1 + 0.1, 1e-12);
    // Without it the canvas is the figure.
    const Drawing plain = lay_out(busy_chart());
    EXPECT_DOUBLE_EQ(plain.canvas.x0, 0.0);
    EXPECT_DOUBLE_EQ(plain.canvas.x1, 6.0);
    EXPECT_DOUBLE_EQ(plain.canvas.y1, 4.0);
}

TEST(Layout, TightLayoutKeepsDecorationsOnTheFigureAndClearOfFigureTexts) {
    Figure fig = busy_chart();
    fig.tight_layout();
    const Drawing d = lay_out(fig);
    // This is the figure size of busy_chart in inches and has to change along with it.
    const Box page = Box::of(0.0, 0.0, 6.0, 4.0);
    // These are the texts that belong to the axes. Figure texts keep the place they were given,
    // and the axes have to make room for them, which is checked further down.
    for (Role role : {Role::title, Role::tick_label, Role::axis_label, Role::legend_text})
        for (const TextItem* t : texts_of(d, role)) {
            EXPECT_GE(t->extent.x0, page.x0) << t->text;
            EXPECT_LE(t->extent.x1, page.x1) << t->text;
            EXPECT_GE(t->extent.y0, page.y0) << t->text;
            EXPECT_LE(t->extent.y1, page.y1) << t->text;
        }
    // The call to at() throws when a role has no text, so a missing footnote fails the test
    // instead of reading past the end.
    const Box footnote = texts_of(d, Role::figure_text).at(0)->extent;
    const Box suptitle = texts_of(d, Role::suptitle).at(0)->extent;
    const Box title = texts_of(d, Role::title).at(0)->extent;
    EXPECT_GT(title.y0, d.axes_boxes[0].y1);       // the title stands above its axes
    EXPECT_LT(title.y1, suptitle.y0);              // and below the figure title
    // The footnote is free text and not part of the axes, yet the axes must shrink far enough that
    // tick labels and the x label end above it.
    for (const TextItem* t : texts_of(d, Role::tick_label)) EXPECT_GT(t->extent.y0, footnote.y1) << t->text;
    EXPECT_GT(texts_of(d, Role::axis_label).at(0)->extent.y0, footnote.y1);
    // The y label is turned and stands left of the tick labels.
    const TextItem* ylabel = texts_of(d, Role::axis_label).at(1);
    // Axis labels are listed x first, then y, so index 1 is the vertical one.
    EXPECT_DOUBLE_EQ(ylabel->rotation, 90.0);
    for (const TextItem* t : texts_of(d, Role::tick_label)) {
        // Tick labels of both axes share one role. Those that end left of the axes box belong to
        // the y axis; the x ones are passed over.
        if (t->extent.x1 < d.axes_boxes[0].x0) {
            EXPECT_LT(ylabel->extent.x1, t->extent.x0);
        }
    }
}

TEST(Layout, TightLayoutRectangleLeavesItsBandFree) {
    Figure fig = busy_chart();
    // The footnote has to go first: it would push the labels up by itself and hide whether the
    // rectangle has an effect.
    fig.texts.clear();
    // The rectangle is in fractions of the figure, so its lower edge lies at 0.05 * 4 = 0.2 inch,
    // the bound used below.
    fig.tight_layout({.rect = Box::of(0.0, 0.05, 1.0, 1.0)});
    const Drawing d = lay_out(fig);
    for (const TextItem* t : texts_of(d, Role::axis_label)) EXPECT_GE(t->extent.y0, 0.2 - 1e-9) << t->text;
}

TEST(Layout, LegendAnchoredAtAPointPutsItsCornerThere) {
    Figure fig = Figure::subplots(6.0, 6.0);
    Axes& ax = fig.ax();
    ax.plot({0.0, 1.0}, {0.0, 1.0}, {.label = "Profile 1"});
    ax.scatter({0.5}, {0.5}, {.label = "Profile 2"});
    // The anchor is in fractions of the axes box: a quarter of its width beyond the right edge and
    // a twentieth of its height below the bottom. The location names the corner of the legend that
    // goes there.
    ax.legend = LegendSpec{.loc = LegendLoc::lower_right, .anchor = Point{1.25, -0.05}};
    const Drawing d = lay_out(fig);
    const Box& axes = d.axes_boxes[0];
    Box frame;
    // The frame may consist of several paths, so their bounds are joined before its corner is
    // compared.
    for (const PathItem* p : paths_of(d, Role::legend_frame)) frame.include(p->bounds());
    // With 10 point text this is 5 / 72, about 0.069 inch. For a lower right corner, inwards means
    // left and up, hence the minus for x1 and the plus for y0.
    const double pad = 0.5 * 10.0 / 72.0;  // half the font size, inwards from the anchor
    EXPECT_NEAR(frame.x1, axes.x0 + 1.25 * axes.width() - pad, 1e-9);
    EXPECT_NEAR(frame.y0, axes.y0 - 0.05 * axes.height() + pad, 1e-9);
    const auto entries = texts_of(d, Role::legend_text);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]->text, "Profile 1");
    EXPECT_GT(entries[0]->extent.y0, entries[1]->extent.y0);  // first entry on top
}

TEST(Layout, BestLegendPlaceAvoidsTheData) {
    Figure fig = Figure::subplots(6.0, 4.0);
    Axes& ax = fig.ax();
    // Data crowd the upper right and upper left corners; the lower left is empty.
    ax.scatter({0.9, 0.95, 1.0, 0.0, 0.05, 0.1, 1.0, 0.9}, {1.0, 0.95, 0.9, 1.0, 0.95, 0.9, 0.0, 0.05},
               {.label = "points"});
    // No location is given, so this tests the default, which picks the place itself. The last two
    // points also occupy the lower right corner, which leaves the lower left as the one free
    // corner.
    ax.legend = LegendSpec{.frameon = false};
    const Drawing d = lay_out(fig);
    const TextItem* entry = texts_of(d, Role::legend_text).at(0);
    const Box& axes = d.axes_boxes[0];
    // With no frame the entry's text stands for the legend, and it must lie wholly within the
    // lower left quarter of the axes.
    EXPECT_LT(entry->extent.x1, axes.center().x);
    EXPECT_LT(entry->extent.y1, axes.center().y);
    EXPECT_TRUE(paths_of(d, Role::legend_frame).empty());
}

TEST(Layout, InvertedAxisPutsTheFirstRowOnTop) {
    Figure fig = Figure::subplots(6.0, 4.0);
    Axes& ax = fig.ax();
    ax.scatter({0.0, 1.0}, {0.0, 1.0});
    ax.set_yticks({0.0, 1.0}, std::vector<std::string>{"first", "second"});
    // On an upright axis the value 0 would lie below 1. Inverting turns the direction and leaves
    // the tick values and their texts as they were set.
    ax.y.inverted = true;
    const Drawing d = lay_out(fig);
    const auto labels = texts_of(d, Role::tick_label);
    const TextItem* first = nullptr;
    const TextItem* second = nullptr;
    for (const TextItem* t : labels) (t->text == "first" ? first : t->text == "second" ? second : first) = t;
    ASSERT_TRUE(first && second);
    EXPECT_GT(first->extent.y0, second->extent.y1);
}

TEST(Layout, PolarAnglesStartAtTheTopAndRunClockwise) {
    Figure fig = Figure::polar(6.0, 6.0);
    Axes& ax = fig.ax();
    ax.set_theta_zero_location("N");
    ax.polar.theta_direction = -1;
    // With the radial range fixed to 0 to 1, radius 1 falls exactly on the rim and 0.5 halfway
    // out. Automatic limits would add a margin and shift the markers.
    ax.y.limits = std::pair{0.0, 1.0};
    // Counted clockwise from the top, angle 0 is up, a quarter turn points right and a half turn
    // points down. The third point has radius 0.5, so it lies half a radius below the centre.
    ax.scatter({0.0, M_PI / 2.0, M_PI}, {1.0, 1.0, 0.5});
    const Drawing d = lay_out(fig);
    const auto markers = paths_of(d, Role::marker);
    ASSERT_EQ(markers.size(), 3u);
    const Point c = d.axes_boxes[0].center();
    const double radius = d.axes_boxes[0].width() / 2.0;
    const Point top = markers[0]->bounds().center(), right = markers[1]->bounds().center(),
                bottom = markers[2]->bounds().center();
    EXPECT_NEAR(top.x, c.x, 1e-9);
    EXPECT_NEAR(top.y, c.y + radius, 1e-9);
    EXPECT_NEAR(right.x, c.x + radius, 1e-9);
    EXPECT_NEAR(right.y, c.y, 1e-9);
    EXPECT_NEAR(bottom.y, c.y - radius / 2.0, 1e-9);
}

TEST(Layout, ImageCellsFillTheAxesWithRowZeroOnTop) {
    Figure fig = Figure::subplots(6.0, 5.0);
    Axes& ax = fig.ax();
    const ColorScale scale{.cmap = LinearColormap({Color("#000000"), Color("#ffffff")}, 2)};
    ax.imshow({{0.0, 1.0, 0.0}, {1.0, std::nan(""), 0.0}}, scale);
    EXPECT_TRUE(ax.aspect_equal && ax.y.inverted);
    // Cells are centred on whole numbers, so three columns 0 to 2 reach from -0.5 to 2.5 and two
    // rows from -0.5 to 1.5. The limits stay in ascending order; the inverted flag alone puts row
    // 0 on top.
    EXPECT_EQ(*ax.x.limits, (std::pair{-0.5, 2.5}));
    EXPECT_EQ(*ax.y.limits, (std::pair{-0.5, 1.5}));
    // Rows of unequal length are refused, and the cell count below shows that the refused call
    // added nothing to the axes.
    EXPECT_THROW(ax.imshow({{0.0, 1.0}, {1.0}}, scale), korva_free::ValueError);
    const Drawing d = lay_out(fig);
    const auto cells = paths_of(d, Role::image);
    // Two rows of three make six cells, less the one without a value.
    ASSERT_EQ(cells.size(), 5u);  // the NaN cell is left blank
    const Box& box = d.axes_boxes[0];
    EXPECT_NEAR(box.width() / box.height(), 1.5, 1e-9);  // equal units: three cells wide, two high
    const Box first = cells[0]->bounds();
    EXPECT_NEAR(first.x0, box.x0, 1e-9);
    EXPECT_NEAR(first.y1, box.y1, 1e-9);  // row 0, column 0 in the top-left corner
    EXPECT_NEAR(first.width(), box.width() / 3.0, 1e-9);
    EXPECT_EQ(*cells[0]->fill, Color("#000000").rgba());
    // Both neighbours of the first cell hold 1, the right one and the one below, so this checks
    // the colour of the value and not the order of the cells.
    EXPECT_EQ(*cells[1]->fill, Color("#ffffff").rgba());
}

TEST(Layout, ColourBarStandsRightOfTheAxesWithItsTicks) {
    Figure fig = Figure::subplots(6.0, 5.0);
    Axes& ax = fig.ax();
    const ColorScale scale{.cmap = viridis(), .norm = Normalize{0.0, 1.0}};
    ax.imshow({{0.0, 1.0}, {1.0, 0.0}}, scale);
    ax.add_colorbar(scale, 0.046, 0.04);
    // The two shares add up to 1.1, more than the whole, and are refused; 0.046 and 0.04 above are
    // accepted.
    EXPECT_THROW(ax.add_colorbar(scale, 0.6, 0.5), korva_free::ValueError);
    const Drawing d = lay_out(fig);
    const Box& box = d.axes_boxes[0];
    const auto slices = paths_of(d, Role::colorbar);
    ASSERT_EQ(slices.size(), 256u);
    // The slices run from low to high, so the first lies at the bottom of the bar and the last at
    // the top.
    const Box bottom = slices.front()->bounds(), top = slices.back()->bounds();
    EXPECT_GT(bottom.x0, box.x1);                       // beside the axes
    EXPECT_NEAR(bottom.y0, box.y0, 1e-9);               // as tall as the axes
    EXPECT_NEAR(top.y1, box.y1, 1e-9);
    EXPECT_EQ(*slices.front()->fill, Color("#440154").rgba());  // low values at the bottom
    EXPECT_EQ(*slices.back()->fill, Color("#fde725").rgba());
    std::vector<std::string> labels;
    // Tick labels of the image and the bar share one role. Those that start right of the bar's
    // right edge are the bar's own.
    for (const TextItem* t : texts_of(d, Role::tick_label))
        if (t->extent.x0 > bottom.x1) labels.push_back(t->text);
    EXPECT_EQ(labels, (std::vector<std::string>{"0.0", "0.2", "0.4", "0.6", "0.8", "1.0"}));
}

TEST(Layout, SpinesAreDrawnOneByOne) {
    Figure fig = Figure::subplots(4.0, 3.0);
    Axes& ax = fig.ax();
    ax.barh({0.0, 1.0}, {2.0, 3.0});
    // The bottom side is not named and keeps its default, which is drawn.
    ax.spines = Spines{.left = false, .right = false, .top = false};
    const Drawing d = lay_out(fig);
    const auto spines = paths_of(d, Role::spine);
    ASSERT_EQ(spines.size(), 1u);
    // Both ends of the remaining line lie on the lower edge of the axes box, which proves that it
    // is the bottom one.
    EXPECT_NEAR(spines[0]->points[0].y, d.axes_boxes[0].y0, 1e-12);  // the bottom line stays
    EXPECT_NEAR(spines[0]->points[1].y, d.axes_boxes[0].y0, 1e-12);
}

TEST(Layout, DefaultFormatterFactorsOutItsPowerOfTenIntoTheOffsetText) {
    for (const bool visible : {true, false}) {
        Figure fig = Figure::subplots(6.0, 4.0);
        Axes& ax = fig.ax();
        ax.plot({0.0, 30000.0}, {0.0, 1.0});
        ax.set_xticks({0.0, 10000.0, 20000.0, 30000.0});
        // The labels are divided by 10^4, so 30000 is written as 3, and "1e4" tells the reader the
        // factor.
        ax.x.order_of_magnitude = 4;
        ax.x.offset_text_visible = visible;
        const Drawing d = lay_out(fig);
        std::vector<std::string> labels;
        // Labels wholly below the axes box belong to the x axis. The offset text has the same role
        // and comes after the labels, so it is expected last.
        for (const TextItem* t : texts_of(d, Role::tick_label))
            if (t->extent.y1 < d.axes_boxes[0].y0) labels.push_back(t->text);
        std::vector<std::string> expected{"0", "1", "2", "3"};
        if (visible) expected.push_back("1e4");
        // Hiding the offset text removes just the factor; the labels stay divided.
        EXPECT_EQ(labels, expected) << visible;
    }
}

}  // namespace
