/*
 * Compares the console progress bar's text byte for byte, first as a returned string for a table
 * of percentages, then as what drawing it puts on a stream.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "platform/console/progress.hpp"

using korva_free::console::draw_progress;
using korva_free::console::progress_bar;

namespace {

std::string bar(int cells) {
    std::string s;
    // A block is several bytes in UTF-8, so cells are counted by the loop, not by string length:
    // 13 cells leave 40 - 13 = 27 spaces.
    for (int i = 0; i < cells; ++i) s += "█";
    return s + std::string(static_cast<std::size_t>(40 - cells), ' ');
}

TEST(ProgressBar, CellsAndPercentageFollowTheShareDone) {
    struct Case {
        double percentage;
        int cells;
        const char* shown;
    } const cases[] = {
        {1.0 / 3.0 * 100, 13, "33"},
        {2.0 / 3.0 * 100, 26, "67"},
        {100.0, 40, "100"},
        {0.0, 0, "0"},
        {12.5, 5, "12"},   // an exact half rounds to even
        {62.5, 25, "62"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(progress_bar(c.percentage), "    Progress: [" + bar(c.cells) + "] " + c.shown + "%")
            << c.percentage;
    }
}

TEST(ProgressBar, DrawEndsWithCarriageReturn) {
    std::ostringstream out;
    draw_progress(out, 50.0);
    EXPECT_EQ(out.str(), "    Progress: [" + bar(20) + "] 50%\r");
}

}  // namespace
