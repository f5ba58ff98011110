// What the add operations of an axes record: pie geometry and texts, bars, lines, arrows, texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "korva_free/errors.hpp"
#include "platform/chart/figure.hpp"

namespace {

using namespace korva_free::chart;

// Follows the running edge through all wedges in both directions. Counterclockwise from 0 it
// passes 180, 270, 315 and 360; clockwise from 90 it passes -90, -180, -225 and -270. The angles
// are not wrapped into 0 to 360.
TEST(Pie, WedgesStartAtTheStartAngleAndRunInTheirDirection) {
    struct Case {
        const char* name;
        double startangle;
        bool counterclock;
    };
    const Case cases[] = {{"clockwise_from_top", 90.0, false}, {"counter_from_east", 0.0, true}};
    const std::vector<double> shares = {0.5, 0.25, 0.125, 0.125};
    for (const auto& c : cases) {
        Axes ax;
        const PieParts parts = ax.pie(shares, {.labels = {"a", "b", "c", "d"}, .startangle = c.startangle,
                                               .counterclock = c.counterclock});
        ASSERT_EQ(parts.wedges.size(), 4u) << c.name;
        double edge = c.startangle;  // where the next wedge starts
        for (std::size_t i = 0; i < 4; ++i) {
            // The parts hold indices into ax.artists, not wedges. std::get throws if an index
            // points at another kind of artist.
            const Wedge& w = std::get<Wedge>(ax.artists[parts.wedges[i]]);
            EXPECT_NEAR(w.theta2 - w.theta1, 360.0 * shares[i], 1e-9) << c.name << i;
            // theta1 is the smaller angle in both directions, so a clockwise wedge begins at its
            // theta2 and hands its theta1 on as the next edge.
            EXPECT_NEAR(c.counterclock ? w.theta1 : w.theta2, edge, 1e-9) << c.name << i;
            edge = c.counterclock ? w.theta2 : w.theta1;
            EXPECT_EQ(w.face, default_cycle()[i]) << c.name;
        }
        // The shares add up to 1, so the last edge is one full turn from the start: 360 or -270.
        EXPECT_NEAR(edge, c.startangle + (c.counterclock ? 360.0 : -360.0), 1e-9) << c.name;
    }
}

TEST(Pie, LabelsStandOutsideAndPercentagesInside) {
    Axes ax;
    // autopct receives the percentage, not the share: 0.25 arrives as 25 and the cast cuts off
    // decimals.
    const PieParts parts =
        ax.pie({0.25, 0.75}, {.labels = {"left", "right"},
                              .autopct = [](double p) { return std::to_string(static_cast<int>(p)) + "%"; },
                              .startangle = 90.0, .counterclock = false, .text_size = 12.0});
    ASSERT_EQ(parts.texts.size(), 2u);
    ASSERT_EQ(parts.autotexts.size(), 2u);
    // First slice: 90° down to 0°, centred at 45° (upper right); second centred at -135° (lower left).
    const Text& first = ax.texts[parts.texts[0]];
    // Labels stand at 1.1 times the pie's radius, on the middle angle of their slice.
    EXPECT_NEAR(first.position.x, 1.1 * std::cos(M_PI / 4), 1e-12);
    EXPECT_NEAR(first.position.y, 1.1 * std::sin(M_PI / 4), 1e-12);
    // Alignment makes the text grow away from the pie: a label on the right half begins at its
    // point, one on the left half ends there.
    EXPECT_EQ(first.style.ha, HAlign::left);
    EXPECT_EQ(ax.texts[parts.texts[1]].style.ha, HAlign::right);
    EXPECT_EQ(ax.texts[parts.autotexts[0]].text, "25%");
    EXPECT_EQ(ax.texts[parts.autotexts[1]].text, "75%");
    // Percentages stand at 0.6 of the radius, so the distance from the centre is the same whatever
    // the angle.
    EXPECT_NEAR(std::hypot(ax.texts[parts.autotexts[1]].position.x, ax.texts[parts.autotexts[1]].position.y), 0.6, 1e-12);
    EXPECT_EQ(ax.texts[parts.autotexts[0]].style.ha, HAlign::center);
    EXPECT_DOUBLE_EQ(first.style.size, 12.0);
    // A pie is a circle without frame or ticks.
    EXPECT_TRUE(ax.aspect_equal);
    EXPECT_FALSE(ax.frame_on);
    // The tick list must be set and empty; an unset optional would not say that there are no
    // ticks.
    EXPECT_TRUE(ax.x.ticks && ax.x.ticks->empty());
}

TEST(Pie, RefusesSharesWithoutAShape) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A negative share, a NaN, a sum of zero and an empty list: none of these can be divided into
    // angles.
    const std::vector<std::vector<double>> bad = {{0.5, -0.1}, {0.5, nan}, {0.0, 0.0}, {}};
    for (const auto& shares : bad) {
        Axes ax;
        EXPECT_THROW(ax.pie(shares), korva_free::ValueError);
    }
    Axes ax;
    // Labels must match the shares in number; one label for two slices is refused.
    EXPECT_THROW(ax.pie({0.5, 0.5}, {.labels = {"only one"}}), korva_free::ValueError);
}

TEST(Axes, BarsAreCentredOnTheirPositionsAndStandOnTheBaseline) {
    Axes ax;
    const auto bars = ax.bar({0.0, 1.0}, {2.0, -1.0}, {.colors = {Color("#FC0"), Color("#004494")},
                                                        .edgecolor = "black", .alpha = 0.8});
    ASSERT_EQ(bars.size(), 2u);
    // x is the bar's left edge, so its centre is x plus half the width.
    EXPECT_DOUBLE_EQ(bars[1].x + bars[1].width / 2.0, 1.0);
    // A negative bar keeps its y on the baseline and carries the sign in its height, so this one
    // runs from 0 down to -1.
    EXPECT_DOUBLE_EQ(bars[1].y, 0.0);
    EXPECT_DOUBLE_EQ(bars[1].height, -1.0);
    EXPECT_EQ(bars[0].face, Color("#FC0"));
    EXPECT_EQ(bars[1].edge, Color("black"));
    EXPECT_EQ(ax.all<Rectangle>().size(), 2u);
    // For horizontal bars the width option is the thickness and the value becomes the rectangle's
    // width. The bar at 3.0 with thickness 0.5 starts at 3.0 - 0.25 = 2.75.
    const auto hbars = ax.barh({3.0}, {5.0}, {.width = 0.5});
    EXPECT_TRUE(hbars[0].horizontal);
    EXPECT_DOUBLE_EQ(hbars[0].y, 2.75);
    EXPECT_DOUBLE_EQ(hbars[0].width, 5.0);
    // One position for two heights is refused.
    EXPECT_THROW(ax.bar({0.0}, {1.0, 2.0}), korva_free::ValueError);
}

TEST(Axes, ArrowIsOnePolygonFromTailToTip) {
    Axes ax;
    // The third and fourth arguments are an offset from the tail, not an end point: the tip lies
    // at (1 + 3, 2 + 0) = (4, 2). The head is part of that length.
    ax.arrow(1.0, 2.0, 3.0, 0.0, {.width = 0.2, .head_width = 0.6, .head_length = 0.5});
    const auto polygons = ax.all<Polygon>();
    ASSERT_EQ(polygons.size(), 1u);
    const Polygon& p = *polygons[0];
    ASSERT_EQ(p.x.size(), 7u);
    EXPECT_DOUBLE_EQ(p.x[3], 4.0);  // the tip
    EXPECT_DOUBLE_EQ(p.y[3], 2.0);
    EXPECT_DOUBLE_EQ(p.x[2], 3.5);  // the head starts head_length before the tip
    EXPECT_NEAR(p.y[2], 1.7, 1e-12);  // half the head width to the right of the direction of travel
    EXPECT_DOUBLE_EQ(p.x[0], 1.0);
    // Half the shaft width below the centre line: 2.0 - 0.2 / 2.
    EXPECT_NEAR(p.y[0], 1.9, 1e-12);
}

TEST(Axes, InsertionOrderIsKeptAcrossArtistsAndTexts) {
    Axes ax;
    ax.plot({0, 1}, {0, 1});
    ax.text(0.5, 0.5, "mid");
    ax.scatter({0}, {1});
    // Artists and texts live in separate lists, so their indices cannot tell which came first. The
    // seq numbers run across both lists.
    const int line_seq = std::get<Line>(ax.artists[0]).seq;
    EXPECT_LT(line_seq, ax.texts[0].seq);
    EXPECT_LT(ax.texts[0].seq, std::get<Scatter>(ax.artists[1]).seq);
    // Colours come from the cycle in turn.
    EXPECT_EQ(std::get<Line>(ax.artists[0]).color, default_cycle()[0]);
    // The scatter was added third but takes the second colour, since the text in between uses none
    // from the cycle.
    EXPECT_EQ(std::get<Scatter>(ax.artists[1]).color, default_cycle()[1]);
}

TEST(Figure, GridsAndTheirAxes) {
    Figure fig = Figure::subplots(12.0, 6.0, 1, 2);
    EXPECT_EQ(fig.axes.size(), 2u);
    EXPECT_EQ(fig.cols, 2);
    // Two panels have the indices 0 and 1.
    EXPECT_THROW(fig.ax(2), korva_free::ValueError);
    Figure polar = Figure::polar(6.0, 6.0);
    EXPECT_EQ(polar.ax().kind, AxesKind::polar);
    polar.ax().set_theta_zero_location("N");
    // North is a quarter turn from the default zero direction in the east.
    EXPECT_DOUBLE_EQ(polar.ax().polar.theta_offset, M_PI / 2);
    EXPECT_THROW(polar.ax().set_theta_zero_location("NE"), korva_free::ValueError);
    EXPECT_THROW(Figure::subplots(0.0, 3.0), korva_free::ValueError);
    fig.set_suptitle("Title", {.size = 18.0}, 1.01);
    // Only the size was given in the style, and the title is still anchored at its top.
    EXPECT_EQ(fig.suptitle->style.va, VAlign::top);
    EXPECT_DOUBLE_EQ(fig.suptitle->position.y, 1.01);
    fig.clear();
    // clear() drops the panels and the title, so ax() has no panel to return afterwards.
    EXPECT_TRUE(fig.axes.empty());
    EXPECT_FALSE(fig.suptitle);
}

}  // namespace
