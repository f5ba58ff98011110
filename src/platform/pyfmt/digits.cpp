// std::to_chars gives exactly the digits dtoa gives: shortest round trip, or correctly rounded with
// ties to even. Here they are taken out of its text into the digits-and-point form.
#include "platform/pyfmt/digits.hpp"

#include <charconv>
#include <stdexcept>
#include <string_view>

namespace korva_free::pyfmt::detail {
namespace {

void strip_trailing_zeros(std::string& s) {
    while (!s.empty() && s.back() == '0') s.pop_back();
}

std::string chars(double ax, std::chars_format fmt, int precision, std::size_t size) {
    std::string buf(size, '\0');
    // A negative precision picks the overload without one, which writes the shortest round-trip
    // text. to_chars adds no terminator, so the length comes from res.ptr.
    const auto res = precision < 0 ? std::to_chars(buf.data(), buf.data() + buf.size(), ax, fmt)
                                   : std::to_chars(buf.data(), buf.data() + buf.size(), ax, fmt, precision);
    if (res.ec != std::errc()) throw std::logic_error("number text buffer too small");
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    return buf;
}

// "d.ddde+XX" or "de-XX" to digits and point.
Digits from_scientific(std::string_view text) {
    Digits d;
    const auto e = text.find('e');
    for (char c : text.substr(0, e))
        if (c != '.') d.digits += c;
    int exp = 0;
    const std::string_view tail = text.substr(e + 1);
    // from_chars accepts a minus sign but not a plus, so a '+' is stepped over.
    std::from_chars(tail.data() + (tail[0] == '+' ? 1 : 0), tail.data() + tail.size(), exp);
    // Scientific text has one digit before the point, the digits form none: "1.25e+02" gives 125
    // with decpt 3, as 0.125 × 10³.
    d.decpt = exp + 1;
    strip_trailing_zeros(d.digits);
    return d;
}

}  // namespace

Digits shortest_digits(double ax) {
    if (ax == 0) return {"0", 1};
    return from_scientific(chars(ax, std::chars_format::scientific, -1, 40));
}

Digits significant_digits(double ax, int n) {
    if (ax == 0) return {"0", 1};
    // The precision counts digits after the point, hence n − 1; the 16 spare characters hold the
    // point and the exponent.
    return from_scientific(chars(ax, std::chars_format::scientific, n - 1, static_cast<std::size_t>(n) + 16));
}

Digits fixed_digits(double ax, int places) {
    if (ax == 0) return {"0", 1};
    // The largest double has 309 integer digits, which the 330 extra characters cover.
    const std::string text = chars(ax, std::chars_format::fixed, places, static_cast<std::size_t>(places) + 330);
    const auto point = text.find('.');
    const auto int_len = static_cast<int>(point == std::string::npos ? text.size() : point);
    std::string all = text;
    if (point != std::string::npos) all.erase(point, 1);
    const auto lead = all.find_first_not_of('0');
    if (lead == std::string::npos) return {"", -places};
    // 0.05 at two places is "0.05", so all = "005", int_len = 1 and lead = 2: digits "5" with
    // decpt −1.
    Digits d{all.substr(lead), int_len - static_cast<int>(lead)};
    strip_trailing_zeros(d.digits);
    return d;
}

}  // namespace korva_free::pyfmt::detail
