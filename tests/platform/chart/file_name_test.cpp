// Chart file names: the prefix, the caller's name unchanged or today's date, ".png".
#include <gtest/gtest.h>

#include "platform/chart/file_name.hpp"
#include "platform/clock/clock.hpp"

namespace {

using korva_free::chart::file_name;

TEST(ChartFileName, TakesTheStemUnchangedOrTodaysDate) {
    korva_free::clock::TestClock fixed("2023-11-09");
    EXPECT_EQ(file_name("Pie_chart_", std::string("run1")), "Pie_chart_run1.png");
    EXPECT_EQ(file_name("Pie_chart_", std::string("")), "Pie_chart_.png");
    EXPECT_EQ(file_name("Radar_chart_", std::nullopt), "Radar_chart_2023-11-09.png");
    EXPECT_EQ(file_name("Bar_chart_", std::string("a b/c")), "Bar_chart_a b/c.png");
}

}  // namespace
