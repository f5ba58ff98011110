/*
 * Rounds a duration before choosing its unit, then joins the number to the unit's wording.
 */
#include "model/smart_time.hpp"

#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::model {
namespace {

double rounded(double x, const std::optional<int>& rnd) {
    return rnd ? pyfmt::round_half_even(x, *rnd) : pyfmt::round_half_even(x);
}

// A whole number without a point, otherwise the shortest text that reads back as the value.
std::string number_text(double x, const std::optional<int>& rnd) {
    // Without decimal places the value is already whole, so this format only drops the point.
    return rnd ? pyfmt::repr(x) : pyfmt::format(x, ".0f");
}

std::string amount(double value, const std::optional<int>& rnd, const char* one, const char* many) {
    if (value == 1) return one;
    return number_text(value, rnd) + many;
}

}  // namespace

std::string get_smart_time(double secs_elapsed, std::optional<int> rnd) {
    const double secs = rounded(secs_elapsed, rnd);
    // Comparing the rounded seconds turns 59.996 at two places into "1 minute.", not "60.0
    // seconds.".
    if (secs < 60) return amount(secs, rnd, "1 second.", " seconds.");
    // Divides the unrounded seconds, so that the result is rounded only once.
    if (secs < 3600) return amount(rounded(secs_elapsed / 60, rnd), rnd, "1 minute.", " minutes.");
    return amount(rounded(secs_elapsed / 3600, rnd), rnd, "1 hour.", " hours.");
}

}  // namespace korva_free::model
