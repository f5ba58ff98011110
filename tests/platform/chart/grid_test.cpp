// Figures of several panels: one y view shared by the grid with y tick labels in the first column
// only, panels removed from their cells, secondary axes over a panel, and tick labels thinned,
// hidden or turned.
#include <gtest/gtest.h>

#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/chart/drawn_items.hpp"
#include "platform/chart/layout.hpp"

namespace {

using namespace korva_free::chart;

using korva_test::paths_of;
using korva_test::texts_of;

// Tick labels drawn inside a page box.
std::vector<const TextItem*> labels_within(const Drawing& d, const Box& box) {
    std::vector<const TextItem*> out;
    for (const TextItem* t : texts_of(d, Role::tick_label))
        if (box.contains(t->extent.center())) out.push_back(t);
    return out;
}

TEST(SharedY, OneViewForEveryPanelAndLabelsInTheFirstColumnOnly) {
    Figure fig = Figure::subplots(8.0, 6.0, 2, 2, true);
    fig.ax(0).plot({0.0, 1.0}, {0.0, 1.0});
    fig.ax(1).plot({0.0, 1.0}, {-4.0, 2.0});
    fig.ax(2).plot({0.0, 1.0}, {0.5, 0.6});
    fig.ax(3).plot({0.0, 1.0}, {0.0, 10.0});
    const Drawing d = lay_out(fig);
    ASSERT_EQ(d.axes_boxes.size(), 4u);
    // A point at y = 2 stands at the same height in panels 0 and 1 (same row), whatever their data.
    std::vector<double> y_labels_left, y_labels_right;
    for (const TextItem* t : texts_of(d, Role::tick_label)) {
        const Point c = t->extent.center();
        if (c.x < d.axes_boxes[0].x0) y_labels_left.push_back(c.y);
        if (c.x > d.axes_boxes[0].x1 && c.x < d.axes_boxes[1].x0) y_labels_right.push_back(c.y);
    }
    EXPECT_FALSE(y_labels_left.empty());
    EXPECT_TRUE(y_labels_right.empty());  // no labels between the columns
    // Every panel's y ticks: the same count, since the view and the box heights agree.
    const auto ticks = paths_of(d, Role::tick);
    std::vector<int> y_ticks(4, 0);
    for (const PathItem* p : ticks)
        if (p->points[0].y == p->points[1].y)
            for (std::size_t k = 0; k < 4; ++k)
                if (std::abs(p->points[0].x - d.axes_boxes[k].x0) < 1e-12) ++y_ticks[k];
    EXPECT_GT(y_ticks[0], 2);
    for (int k = 1; k < 4; ++k) EXPECT_EQ(y_ticks[static_cast<std::size_t>(k)], y_ticks[0]);
}

TEST(SharedY, WithoutSharingEachPanelHasItsOwnLabels) {
    Figure fig = Figure::subplots(8.0, 4.0, 1, 2);
    fig.ax(0).plot({0.0, 1.0}, {0.0, 1.0});
    fig.ax(1).plot({0.0, 1.0}, {-4.0, 2.0});
    const Drawing d = lay_out(fig);
    const Box between = Box::of(d.axes_boxes[0].x1, 0.0, d.axes_boxes[1].x0, 4.0);
    EXPECT_FALSE(labels_within(d, between).empty());
}

TEST(RemovedPanels, LeaveTheirCellEmptyAndTheOthersInPlace) {
    Figure fig = Figure::subplots(9.0, 3.0, 1, 3);
    for (std::size_t k = 0; k < 3; ++k) fig.ax(k).plot({0.0, 1.0}, {0.0, 1.0});
    const Drawing full = lay_out(fig);
    fig.delaxes(2);
    ASSERT_EQ(fig.axes.size(), 2u);
    const Drawing removed = lay_out(fig);
    ASSERT_EQ(removed.axes_boxes.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_DOUBLE_EQ(removed.axes_boxes[k].x0, full.axes_boxes[k].x0);
        EXPECT_DOUBLE_EQ(removed.axes_boxes[k].x1, full.axes_boxes[k].x1);
    }
    EXPECT_TRUE(paths_of(removed, Role::line).size() == 2u);
    EXPECT_THROW(fig.delaxes(2), korva_free::ValueError);
}

TEST(RemovedPanels, TightLayoutKeepsTheGridOfTheRemainingCells) {
    Figure fig = Figure::subplots(10.0, 10.0, 2, 2);
    for (std::size_t k = 0; k < 4; ++k) {
        fig.ax(k).plot({0.0, 1.0}, {0.0, 1.0});
        fig.ax(k).set_xlabel("x");
    }
    fig.delaxes(3);
    fig.tight_layout();
    const Drawing d = lay_out(fig);
    ASSERT_EQ(d.axes_boxes.size(), 3u);
    EXPECT_NEAR(d.axes_boxes[0].width(), d.axes_boxes[1].width(), 1e-9);
    EXPECT_NEAR(d.axes_boxes[0].x0, d.axes_boxes[2].x0, 1e-9);  // the lower-left panel stays in its column
    EXPECT_LT(d.axes_boxes[2].y1, d.axes_boxes[0].y0);
}

TEST(SecondaryAxes, SharesTheBoxAndXViewWithItsOwnYScaleOnTheRight) {
    Figure fig = Figure::subplots(6.0, 4.0);
    fig.ax(0).plot({0.0, 1.0, 2.0}, {0.0, 0.5, 1.0});
    Axes& twin = fig.twinx(0);
    twin.bar({0.0, 1.0, 2.0}, {100.0, 300.0, 200.0});
    twin.set_ylabel("Size");
    ASSERT_EQ(fig.axes.size(), 2u);
    EXPECT_TRUE(fig.axes.back().secondary);
    const Drawing d = lay_out(fig);
    ASSERT_EQ(d.axes_boxes.size(), 2u);
    EXPECT_DOUBLE_EQ(d.axes_boxes[1].x0, d.axes_boxes[0].x0);
    EXPECT_DOUBLE_EQ(d.axes_boxes[1].y1, d.axes_boxes[0].y1);
    // The bar at x = 1 is centred where the host's point x = 1 stands.
    const auto bars = paths_of(d, Role::bar);
    ASSERT_EQ(bars.size(), 3u);
    const auto line = paths_of(d, Role::line);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_NEAR((bars[1]->bounds().x0 + bars[1]->bounds().x1) / 2.0, line[0]->points[1].x, 1e-9);
    // The x view spans the bars above as well as the line below: the outer bars are whole.
    EXPECT_GE(bars[0]->bounds().x0, d.axes_boxes[0].x0);
    EXPECT_LT(bars[0]->bounds().x1 - bars[0]->bounds().x0, bars[1]->bounds().x1 - bars[1]->bounds().x0 + 1e-9);
    EXPECT_NEAR(bars[0]->bounds().x1 - bars[0]->bounds().x0, bars[1]->bounds().x1 - bars[1]->bounds().x0, 1e-9);
    // Its tick labels and its label stand right of the box; the host keeps its own on the left.
    const Box& box = d.axes_boxes[0];
    int right = 0, left = 0;
    for (const TextItem* t : texts_of(d, Role::tick_label)) {
        if (t->extent.x0 > box.x1) ++right;
        if (t->extent.x1 < box.x0) ++left;
    }
    EXPECT_GT(right, 1);
    EXPECT_GT(left, 1);
    const auto axis_labels = texts_of(d, Role::axis_label);
    ASSERT_EQ(axis_labels.size(), 1u);
    EXPECT_GT(axis_labels[0]->extent.x0, box.x1);
    EXPECT_EQ(paths_of(d, Role::background).size(), 2u);  // the canvas and the host: the twin is see-through
    EXPECT_THROW(Figure::polar(4.0, 4.0).twinx(0), korva_free::ValueError);
}

TEST(TickLabels, ThinnedHiddenAndTurned) {
    Figure fig = Figure::subplots(6.0, 4.0);
    Axes& ax = fig.ax(0);
    ax.plot({0.0, 5.0}, {0.0, 1.0});
    ax.x.limits = std::pair{0.0, 5.0};
    ax.set_xticks({0.0, 1.0, 2.0, 3.0, 4.0, 5.0}, std::vector<std::string>{"a", "b", "c", "d", "e", "f"},
                  {.rotation = 30.0, .ha = HAlign::right});
    ax.x.tick_label_shown = {true, false, true, false, true, false};
    ax.y.tick_labels_visible = false;
    const Drawing d = lay_out(fig);
    std::vector<std::string> shown;
    for (const TextItem* t : texts_of(d, Role::tick_label)) shown.push_back(t->text);
    EXPECT_EQ(shown, (std::vector<std::string>{"a", "c", "e"}));  // no y labels at all
    int y_ticks = 0;
    for (const PathItem* p : paths_of(d, Role::tick)) y_ticks += p->points[0].y == p->points[1].y;
    EXPECT_GT(y_ticks, 2);  // the y tick marks stay
    // A right-aligned turned label ends at its tick.
    const TextItem* c = texts_of(d, Role::tick_label)[1];
    EXPECT_DOUBLE_EQ(c->rotation, 30.0);
    const Box& box = d.axes_boxes[0];
    const double tick_x = box.x0 + 2.0 / 5.0 * box.width();
    EXPECT_NEAR(c->extent.x1, tick_x, 1e-9);
}

}  // namespace
