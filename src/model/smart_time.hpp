#pragma once
// The duration text of every printed duration: seconds below a minute, minutes below an hour, hours
// beyond, each rounded to `rnd` decimal places (whole units when `rnd` is none) and ending with a full
// stop: "1 second.", "12.35 seconds.", "2 minutes.", "1.5 hours.".
#include <optional>
#include <string>

namespace korva_free::model {

// The unit is chosen on the rounded seconds, the number shown is the minutes or hours rounded on their
// own (ties to even, as Python's round); exactly one unit reads "1 second.", "1 minute.", "1 hour.".
// With decimal places a number keeps at least one digit after the point (45.0).
std::string get_smart_time(double secs_elapsed, std::optional<int> rnd = 2);

}  // namespace korva_free::model
