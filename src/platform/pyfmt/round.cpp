// Python's round(x, ndigits): the exact binary value is rounded to a decimal string (ties to even),
// which is then read back, so the result is the double nearest to the correctly rounded decimal.
#include "platform/pyfmt/digits.hpp"
#include "platform/pyfmt/pyfmt.hpp"

#include <korva_free/errors.hpp>

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace korva_free::pyfmt {
namespace {

// Beyond these digit counts every double rounds to itself or to zero.
constexpr int max_digits = 323;
constexpr int min_digits = -308;

std::string integer_text(double integral) {
    std::string buf(330, '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), integral, std::chars_format::fixed, 0);
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

// The digits of `ax` rounded to a multiple of 10^places (places >= 1), as "<digits>e<places>".
// The integer part is exact; the fraction only breaks ties.
std::string round_left_of_point(double ax, int places) {
    const double whole = std::trunc(ax);
    const std::string digits = whole == 0 ? std::string() : integer_text(whole);
    const bool has_fraction = ax != whole;
    const auto len = static_cast<long>(digits.size());
    const long keep_len = len - places;
    if (keep_len < 0) return "0";
    std::string keep = digits.substr(0, static_cast<std::size_t>(keep_len));
    const std::string_view drop = std::string_view(digits).substr(static_cast<std::size_t>(keep_len));
    bool up = drop[0] > '5';
    if (drop[0] == '5') {
        const bool above_half = has_fraction || drop.find_first_not_of('0', 1) != std::string_view::npos;
        const bool keep_odd = !keep.empty() && (keep.back() - '0') % 2 == 1;
        up = above_half || keep_odd;
    }
    if (up) {
        long i = keep_len - 1;
        while (i >= 0 && keep[static_cast<std::size_t>(i)] == '9') keep[static_cast<std::size_t>(i--)] = '0';
        if (i < 0)
            keep.insert(keep.begin(), '1');
        else
            ++keep[static_cast<std::size_t>(i)];
    }
    return "0" + keep + "e" + std::to_string(places);
}

std::string round_right_of_point(double ax, int places) {
    const detail::Digits d = detail::fixed_digits(ax, places);
    return "0" + d.digits + "e" + std::to_string(d.decpt - static_cast<int>(d.digits.size()));
}

}  // namespace

double round_half_even(double x, int digits) {
    if (!std::isfinite(x)) return x;
    if (digits > max_digits) return x;
    if (digits < min_digits) return 0.0 * x;
    const double ax = std::fabs(x);
    std::string text = digits >= 0 ? round_right_of_point(ax, digits) : round_left_of_point(ax, -digits);
    if (std::signbit(x)) text.insert(text.begin(), '-');
    // The text has no decimal point, so strtod's locale does not matter.
    const double rounded = std::strtod(text.c_str(), nullptr);
    if (std::isinf(rounded)) throw RuntimeError("rounded value too large to represent");
    return rounded;
}

double round_half_even(double x) {
    double r = std::round(x);
    if (std::fabs(x - r) == 0.5) r = 2.0 * std::round(x / 2.0);
    return r == 0 ? 0.0 : r;  // an integer has no negative zero
}

std::int64_t round_half_even(std::int64_t n, int digits) {
    if (digits >= 0) return n;
    if (digits < -19) return 0;  // |n| < 10^20 / 2
    std::uint64_t unit = 1;
    for (int i = 0; i < -digits; ++i) unit *= 10;
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    std::uint64_t q = magnitude / unit;
    const std::uint64_t r = magnitude % unit;
    if (r > unit - r || (r == unit - r && q % 2 == 1)) ++q;
    const std::uint64_t limit = n < 0 ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
    if (q > limit / unit) throw RuntimeError("rounded value too large to represent");
    const std::uint64_t result = q * unit;
    return n < 0 ? static_cast<std::int64_t>(0 - result) : static_cast<std::int64_t>(result);
}

}  // namespace korva_free::pyfmt
