// The duration text of printed durations, with two decimal places and in whole units.
#include <gtest/gtest.h>

#include "model/smart_time.hpp"

namespace {

using korva_free::model::get_smart_time;

TEST(SmartTime, UnitsAndRoundingInBothForms) {
    struct Case {
        double seconds;
        const char* two_places;
        const char* whole;
    };
    // The seconds are rounded first, then the unit is chosen, and the quotient is rounded for
    // display. 59.996 rounds to 60.00 and becomes a minute. 3599.9 stays below 3600 at two places
    // and prints as "60.0 minutes.", but in whole units it rounds to 3600 and becomes "1 hour.".
    // The singular form goes with a displayed value of exactly one, as 1.004 shows.
    const Case cases[] = {
        {0.5, "0.5 seconds.", "0 seconds."},
        {1.004, "1 second.", "1 second."},
        {12.3456, "12.35 seconds.", "12 seconds."},
        {45, "45.0 seconds.", "45 seconds."},
        {59.994, "59.99 seconds.", "1 minute."},
        {59.996, "1 minute.", "1 minute."},
        {90, "1.5 minutes.", "2 minutes."},
        {3599.4, "59.99 minutes.", "60 minutes."},
        {3599.9, "60.0 minutes.", "1 hour."},
        {3600, "1 hour.", "1 hour."},
        {5400, "1.5 hours.", "2 hours."},
        {7200, "2.0 hours.", "2 hours."},
        {2.5, "2.5 seconds.", "2 seconds."},  // whole units round half to even
        {0, "0.0 seconds.", "0 seconds."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_smart_time(c.seconds), c.two_places) << c.seconds;
        // `std::nullopt` asks for whole units.
        EXPECT_EQ(get_smart_time(c.seconds, std::nullopt), c.whole) << c.seconds;
    }
    EXPECT_EQ(get_smart_time(12.3456, 1), "12.3 seconds.");
}

}  // namespace
