#pragma once
// Decimal digits of a non-negative finite double, in the form Python's dtoa returns them: the value is
// 0.<digits> x 10^decpt, with no leading or trailing zeros; zero is "0" with decpt 1.
#include <string>

namespace korva_free::pyfmt::detail {

struct Digits {
    std::string digits;
    int decpt = 1;
};

// The shortest digits that read back as `ax`.
Digits shortest_digits(double ax);
// `ax` correctly rounded to n >= 1 significant digits, ties to even.
Digits significant_digits(double ax, int n);
// `ax` correctly rounded to `places` >= 0 digits after the point, ties to even; a value that rounds to
// zero has no digits and decpt = -places.
Digits fixed_digits(double ax, int places);

}  // namespace korva_free::pyfmt::detail
