#pragma once
// The texts the report's later sections build from numbers, values and lists of phrases.
#include <string>
#include <string_view>
#include <vector>

#include "korva_free/value.hpp"

namespace korva_free::explain {

// A number or a value as the report shows it, with `rnd` decimals (a category stays as written).
std::string report_number(double x, int rnd);
std::string report_number(const Value& x, int rnd);

// The plain form that later steps read back as a number: no "K", "M" or "B".
std::string plain_text(double x, int rnd);

// "missing" for a missing value, else report_number(v).
std::string value_text(const Value& v, int rnd);

// "a", "a and b", then for three or more: "a, b" + `last_separator` + "c". Empty for no phrase.
std::string join_phrases(const std::vector<std::string>& phrases, std::string_view last_separator);

// Python's str.capitalize of an ASCII word: its first letter upper-cased and the rest lower-cased
// ("very high " gives "Very high ").
std::string capitalized(std::string_view word);

// The whole number nearest to `x`, ties to even, as Python's round(x) writes it ("-3", "0", all digits
// of a huge one); "nan" and "inf" for values without one.
std::string rounded_whole(double x);

}  // namespace korva_free::explain
