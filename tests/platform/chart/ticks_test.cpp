// Automatic ticks, their texts and the automatic view of the data.
#include <gtest/gtest.h>

#include "platform/chart/ticks.hpp"

namespace {

using namespace korva_free::chart;

TEST(Ticks, RoundStepsInsideTheView) {
    struct Case {
        double lo, hi;
        int nbins;
        std::vector<double> expected;
    };
    // In these cases the step is the view divided by the number of bins, raised to the next round
    // number: 24 / 6 = 4 becomes 5, 0.7 / 9 = 0.078 becomes 0.1, and 10 / 4 = 2.5 stays. Ticks are
    // multiples of the step, so -7 to 17 starts at -5.
    const Case cases[] = {
        {0.0, 1.0, 5, {0.0, 0.2, 0.4, 0.6000000000000001, 0.8, 1.0}},
        {-0.3, 2.2, 5, {0.0, 0.5, 1.0, 1.5, 2.0}},
        {-7.0, 17.0, 6, {-5.0, 0.0, 5.0, 10.0, 15.0}},
        {0.15, 0.85, 9, {0.2, 0.30000000000000004, 0.4, 0.5, 0.6000000000000001, 0.7000000000000001, 0.8}},
        {0.0, 10.0, 4, {0.0, 2.5, 5.0, 7.5, 10.0}},
    };
    for (const auto& c : cases) {
        const auto ticks = auto_ticks(c.lo, c.hi, c.nbins);
        ASSERT_EQ(ticks.size(), c.expected.size()) << c.lo << " " << c.hi;
        for (std::size_t i = 0; i < ticks.size(); ++i) EXPECT_NEAR(ticks[i], c.expected[i], 1e-12);
    }
    // A view without width has no room for a step and gives no ticks.
    EXPECT_TRUE(auto_ticks(1.0, 1.0, 5).empty());
}

TEST(Ticks, TextsShareTheDecimalsOfTheFinestTick) {
    EXPECT_EQ(default_tick_texts({0.0, 0.2, 0.4}), (std::vector<std::string>{"0.0", "0.2", "0.4"}));
    EXPECT_EQ(default_tick_texts({0.0, 2.5, 5.0}), (std::vector<std::string>{"0.0", "2.5", "5.0"}));
    // Negative numbers carry the true minus sign U+2212. The escape takes exactly four digits, so
    // the 5 after it is text.
    EXPECT_EQ(default_tick_texts({-5.0, 0.0, 5.0}), (std::vector<std::string>{"\u22125", "0", "5"}));
    // The value 0.25 needs two decimals, so 0.5 is padded to match.
    EXPECT_EQ(default_tick_texts({0.25, 0.5}), (std::vector<std::string>{"0.25", "0.50"}));
}

TEST(Ticks, ViewHasMarginsThatStopAtBarBaselines) {
    // The margin is 5 percent of the span on each side: 0.05 * 10 = 0.5.
    const ViewLimits plain = auto_limits(0.0, 10.0);
    EXPECT_DOUBLE_EQ(plain.lo, -0.5);
    EXPECT_DOUBLE_EQ(plain.hi, 10.5);
    const ViewLimits bars = auto_limits(0.0, 10.0, {0.0});  // bars standing on zero
    EXPECT_DOUBLE_EQ(bars.lo, 0.0);
    EXPECT_DOUBLE_EQ(bars.hi, 10.5);
    // The span is 12 here, so the margin is 0.6. The baseline holds back a margin when it is the
    // end of the data, not when it lies within.
    const ViewLimits mixed = auto_limits(-2.0, 10.0, {0.0});  // zero inside the data: margins as usual
    EXPECT_DOUBLE_EQ(mixed.lo, -2.6);
    EXPECT_DOUBLE_EQ(mixed.hi, 10.6);
    // A single value has no span to take a margin from, yet the view must have some width.
    const ViewLimits single = auto_limits(3.0, 3.0);
    EXPECT_LT(single.lo, 3.0);
    EXPECT_GT(single.hi, 3.0);
}

}  // namespace
