#pragma once
// Today's date and the wall clock, behind one process-wide source that tests can fix. Chart file names
// carry the date ("Pie_chart_2024-03-05.png") and reports print elapsed wall-clock times, so both must
// be settable for a test to know what to expect.
#include <string>

namespace korva_free::clock {

namespace detail {
struct FixedTime {
    std::string date;
    double seconds;
};
}  // namespace detail

// Today's local date as YYYY-MM-DD (zero-padded), or the date a TestClock fixed.
std::string today();

// Seconds since the Unix epoch on the wall clock (system clock), or the time a TestClock holds.
double wall_seconds();

// Fixes the date and the wall clock while it lives, then restores what was there before (scopes nest).
// The date must read YYYY-MM-DD with a valid month and day; anything else throws ValueError.
class TestClock {
public:
    explicit TestClock(std::string date, double seconds = 0.0);
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    void set_date(std::string date);
    void set_seconds(double seconds);
    void advance(double seconds);  // moves the wall clock on by `seconds`

private:
    detail::FixedTime state_;
    const detail::FixedTime* previous_;
};

}  // namespace korva_free::clock
