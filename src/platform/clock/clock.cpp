/*
 * Answers date and time queries from the system clock unless a test clock is installed, in which
 * case both come from its stored state. Each test clock remembers the pointer it displaced and
 * puts it back on destruction, so overlapping clocks must be destroyed in reverse order of
 * construction.
 */
#include "platform/clock/clock.hpp"

#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "korva_free/errors.hpp"

namespace korva_free::clock {
namespace {

// The innermost live TestClock's state, or none: the real clocks.
const detail::FixedTime* g_fixed = nullptr;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

void check_date(const std::string& date) {
    // The shape test comes first so that std::stoi below sees only digits and cannot throw.
    const bool shape = date.size() == 10 && date[4] == '-' && date[7] == '-' && is_digit(date[0]) &&
                       is_digit(date[1]) && is_digit(date[2]) && is_digit(date[3]) && is_digit(date[5]) &&
                       is_digit(date[6]) && is_digit(date[8]) && is_digit(date[9]);
    if (shape) {
        const int year = std::stoi(date.substr(0, 4));
        const int month = std::stoi(date.substr(5, 2));
        const int day = std::stoi(date.substr(8, 2));
        // The calendar check rejects well-shaped but impossible dates: 2024-02-29 passes,
        // 2023-02-29 does not.
        const std::chrono::year_month_day ymd{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                                              std::chrono::day{unsigned(day)}};
        if (ymd.ok()) return;
    }
    throw ValueError("date must read YYYY-MM-DD, got '" + date + "'");
}

}  // namespace

std::string today() {
    if (g_fixed) return g_fixed->date;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 124, 2, 5 prints as 2024-03-05.
    return fmt::format("{:04d}-{:02d}-{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

double wall_seconds() {
    if (g_fixed) return g_fixed->seconds;
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since_epoch).count();
}

TestClock::TestClock(std::string date, double seconds)
    : state_{std::move(date), seconds}, previous_(g_fixed) {
    // Checked before the pointer is installed: a throwing constructor runs no destructor, so
    // g_fixed would be left dangling.
    check_date(state_.date);
    g_fixed = &state_;
}

TestClock::~TestClock() { g_fixed = previous_; }

void TestClock::set_date(std::string date) {
    check_date(date);
    state_.date = std::move(date);
}

void TestClock::set_seconds(double seconds) { state_.seconds = seconds; }

void TestClock::advance(double seconds) { state_.seconds += seconds; }

}  // namespace korva_free::clock
