#include "platform/table/python_float.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/text/python_str.hpp"
#include "platform/text/text.hpp"

namespace korva_free::table {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// float() first rewrites the str as ASCII: white space of other scripts becomes ' ' and decimal
// digits of other scripts their ASCII digit; any other non-ASCII character makes the text invalid.
std::optional<std::string> ascii_form(std::string_view text) {
    const auto code_points = text::decode_utf8(text);
    if (!code_points) return std::nullopt;
    std::string out;
    out.reserve(code_points->size());
    for (const char32_t c : *code_points) {
        if (c < 127) {
            out += static_cast<char>(c);
        } else if (text::is_space(c)) {
            out += ' ';
        } else if (const int d = text::decimal_value(c); d >= 0) {
            out += static_cast<char>('0' + d);
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Underscores are dropped where each stands between two digits; anywhere else the text is invalid.
std::optional<std::string> without_underscores(const std::string& s) {
    if (s.find('_') == std::string::npos) return s;
    std::string out;
    char prev = '\0';
    for (const char c : s) {
        if (c == '_') {
            if (!is_digit(prev)) return std::nullopt;
        } else {
            if (prev == '_' && !is_digit(c)) return std::nullopt;
            out += c;
        }
        prev = c;
    }
    if (prev == '_') return std::nullopt;
    return out;
}

// The decimal number of the whole text: sign, digits with an optional point (one digit at least),
// an optional exponent with at least one digit. Correctly rounded; beyond the double range ±inf
// or ±0 by the side the number lies on.
std::optional<double> decimal_number(std::string_view s) {
    constexpr std::int64_t max_digits = 1000000000;  // Python refuses longer digit strings
    std::size_t p = 0;
    const bool negative = s[0] == '-';
    if (s[0] == '-' || s[0] == '+') ++p;
    const std::size_t start = p;
    std::int64_t int_digits = 0, int_significant = 0, frac_digits = 0, frac_leading_zeros = 0;
    bool seen_nonzero = false;
    for (; p < s.size() && is_digit(s[p]); ++p, ++int_digits) {
        seen_nonzero = seen_nonzero || s[p] != '0';
        if (seen_nonzero) ++int_significant;
    }
    if (p < s.size() && s[p] == '.') {
        for (++p; p < s.size() && is_digit(s[p]); ++p, ++frac_digits) {
            if (!seen_nonzero && s[p] == '0') ++frac_leading_zeros;
            seen_nonzero = seen_nonzero || s[p] != '0';
        }
    }
    if (int_digits + frac_digits == 0) return std::nullopt;
    if (int_significant + frac_digits - frac_leading_zeros > max_digits || frac_digits > max_digits)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
        ++p;
        const bool exp_negative = p < s.size() && s[p] == '-';
        if (p < s.size() && (s[p] == '-' || s[p] == '+')) ++p;
        const std::size_t exp_start = p;
        for (; p < s.size() && is_digit(s[p]); ++p)
            exponent = std::min<std::int64_t>(exponent * 10 + (s[p] - '0'), std::int64_t{1} << 40);
        if (p == exp_start) return std::nullopt;
        if (exp_negative) exponent = -exponent;
    }
    if (p != s.size()) return std::nullopt;
    const double zero = negative ? -0.0 : 0.0;
    if (!seen_nonzero) return zero;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(s.data() + start, s.data() + s.size(), value);
    if (ec == std::errc() && end == s.data() + s.size()) return negative ? -value : value;
    // Out of range: the decimal exponent of the first significant digit says which way.
    const std::int64_t magnitude =
        exponent + (int_significant > 0 ? int_significant - 1 : -(frac_leading_zeros + 1));
    if (magnitude > 0) return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return zero;
}

}  // namespace

std::optional<double> parse_python_float(std::string_view text) {
    const auto ascii = ascii_form(text);
    if (!ascii || ascii->find('\0') != std::string::npos) return std::nullopt;
    const auto joined = without_underscores(*ascii);
    if (!joined) return std::nullopt;
    std::string_view s = *joined;
    while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
    if (s.empty()) return std::nullopt;
    if (const auto number = decimal_number(s)) return number;
    const bool negative = s[0] == '-';
    const std::string word = text::lower_case(s[0] == '-' || s[0] == '+' ? s.substr(1) : s);
    if (word == "inf" || word == "infinity")
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (word == "nan")
        return std::copysign(std::numeric_limits<double>::quiet_NaN(), negative ? -1.0 : 1.0);
    return std::nullopt;
}

}  // namespace korva_free::table
