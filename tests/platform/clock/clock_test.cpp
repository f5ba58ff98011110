// The settable clock: real date text, fixed date and time for tests, nesting, and refused dates.
#include <gtest/gtest.h>

#include <regex>

#include "korva_free/errors.hpp"
#include "platform/clock/clock.hpp"

namespace {

namespace clock = korva_free::clock;

TEST(Clock, RealDateIsZeroPaddedIsoText) {
    EXPECT_TRUE(std::regex_match(clock::today(), std::regex(R"(\d{4}-\d{2}-\d{2})"))) << clock::today();
    const double before = clock::wall_seconds();
    EXPECT_GT(before, 1.6e9);  // after 2020
    // Equality is allowed, because two quick readings may fall on the same instant.
    EXPECT_GE(clock::wall_seconds(), before);
}

TEST(Clock, TestClockFixesDateAndTimeAndNests) {
    {
        // From here to the end of the block the clock functions answer with these values, although
        // the object is not passed to them.
        clock::TestClock fixed("2024-03-05", 100.0);
        EXPECT_EQ(clock::today(), "2024-03-05");
        EXPECT_EQ(clock::wall_seconds(), 100.0);
        fixed.advance(2.5);
        EXPECT_EQ(clock::wall_seconds(), 102.5);
        {
            // An inner clock covers the outer one, and without a time it starts at 0 instead of
            // taking over the outer 102.5.
            clock::TestClock inner("1999-12-31");
            EXPECT_EQ(clock::today(), "1999-12-31");
            EXPECT_EQ(clock::wall_seconds(), 0.0);
        }
        // The end of the inner block brings back the outer clock, which can still be changed.
        EXPECT_EQ(clock::today(), "2024-03-05");
        fixed.set_date("2024-02-29");
        fixed.set_seconds(7.0);
        EXPECT_EQ(clock::today(), "2024-02-29");
        EXPECT_EQ(clock::wall_seconds(), 7.0);
    }
    EXPECT_TRUE(std::regex_match(clock::today(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
    EXPECT_NE(clock::wall_seconds(), 7.0);
}

TEST(Clock, RefusesDatesThatAreNotYyyyMmDd) {
    // Shape and calendar are both checked: 2023 had no 29 February, and a trailing space is enough
    // to be refused.
    for (const char* bad : {"2024-3-05", "2023-02-29", "2024-13-01", "2024-00-10", "24-03-05", "2024/03/05", "",
                            "2024-03-05 "}) {
        EXPECT_THROW(clock::TestClock fixed(bad), korva_free::ValueError) << bad;
    }
    clock::TestClock fixed("2024-01-01");
    // April has 30 days. A refused change must leave the earlier date in place.
    EXPECT_THROW(fixed.set_date("2024-04-31"), korva_free::ValueError);
    EXPECT_EQ(clock::today(), "2024-01-01");
}

}  // namespace
