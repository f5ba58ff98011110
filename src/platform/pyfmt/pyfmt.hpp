#pragma once
// Number text as Python writes it: repr/str of floats and integers, the built-in round() with a digit
// count, the format-spec mini-language for numbers and the '%' operator's single conversions. The
// model's text forms, reports and messages must print numbers exactly as Python does, digit for digit.
#include <cstdint>
#include <string>
#include <string_view>

namespace korva_free::pyfmt {

// repr(x): the shortest digits that read back as x, in fixed notation when the decimal exponent lies
// in [-4, 16), otherwise d.ddde±XX: 3.0, 0.1, 1e-05, 1e+16, 100000.0, -0.0, inf, -inf, nan.
std::string repr(double x);
std::string str(double x);  // the same as repr
std::string repr(std::int64_t x);
std::string str(std::int64_t x);

// round(x, digits): x rounded to `digits` decimal places (to the left of the point when negative),
// correctly from the exact binary value with ties to even, so round(2.675, 2) == 2.67. Infinities and
// NaN come back unchanged. Throws RuntimeError when the rounded value overflows.
double round_half_even(double x, int digits);
// round(x) with no digit count: the nearest integer, ties to even (returned as a double because the
// value may exceed the integer range; a zero result is +0.0, as Python's integer 0 converts).
double round_half_even(double x);
// round(n, digits) for an integer: unchanged for digits >= 0, else to a multiple of 10^-digits, ties
// to even. Throws RuntimeError when the result leaves the 64-bit range.
std::int64_t round_half_even(std::int64_t n, int digits);

// format(x, spec): [[fill]align][sign][z][#][0][width][grouping][.precision][type] with the types
// e E f F g G n % and none, as Python's float.__format__. Throws ValueError for a malformed spec.
std::string format(double x, std::string_view spec);
// format(n, spec) for an integer: the types d n and none format the integer exactly; e E f F g G %
// format it as a float, as Python's int.__format__.
std::string format(std::int64_t n, std::string_view spec);

// conversion % x for one conversion: "%[flags][width][.precision]type" with flags - + space 0 # and
// the types d i u e E f F g G r s a and %% (for example "%.2f", "%8.3e", "%d", "[%.1f%%]"), as
// Python's '%' operator with a single operand. Errors carry Python's messages: TypeError for a
// missing or unused operand and for integer-only types, ValueError for a bad conversion or int(NaN),
// RuntimeError where Python raises OverflowError (int(inf)).
std::string percent(std::string_view conversion, double x);

}  // namespace korva_free::pyfmt
