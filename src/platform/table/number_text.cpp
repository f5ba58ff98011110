#include "platform/table/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/text/text.hpp"

namespace korva_free::table {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// 1e0 … 1e308, each correctly rounded (from_chars rounds correctly; repeated products would not).
const std::array<double, 309>& powers_of_ten() {
    static const std::array<double, 309> table = [] {
        std::array<double, 309> t{};
        for (int k = 0; k <= 308; ++k) {
            const std::string text = "1e" + std::to_string(k);
            std::from_chars(text.data(), text.data() + text.size(), t[k]);
        }
        return t;
    }();
    return table;
}

// pandas' own decimal reader (`precise_xstrtod`): at most 17 significant digits are accumulated
// into a double and then scaled by one power of ten. It is not correctly rounded, and pandas'
// results are what the cells must read, so it is reproduced step by step, with one mend: pandas
// counts leading zeros toward the 17 digits ("000000000001461047" would read 1461040, and every
// identifier of that width as one number); here only significant digits count.
struct Scan {
    double value = 0.0;
    bool ok = false;
    bool maybe_int = true;
};

Scan scan_decimal(std::string_view s) {
    constexpr int max_digits = 17;
    const auto& e = powers_of_ten();
    Scan out;
    std::size_t p = 0;
    const auto at = [&](std::size_t i) { return i < s.size() ? s[i] : '\0'; };
    while (is_blank(at(p))) ++p;
    bool negative = false;
    if (at(p) == '-') {
        negative = true;
        ++p;
    } else if (at(p) == '+') {
        ++p;
    }
    double number = 0.0;
    int exponent = 0;
    int num_digits = 0;  // significant digits taken so far
    bool any_digit = false;
    const auto leading_zero = [&] { return number == 0.0 && at(p) == '0'; };
    while (is_digit(at(p))) {
        any_digit = true;
        if (leading_zero()) {
            // not counted
        } else if (num_digits < max_digits) {
            number = number * 10.0 + (at(p) - '0');
            ++num_digits;
        } else {
            ++exponent;
        }
        ++p;
    }
    if (at(p) == '.') {
        out.maybe_int = false;
        ++p;
        int num_decimals = 0;
        while (num_digits < max_digits && is_digit(at(p))) {
            any_digit = true;
            if (leading_zero()) {
                ++p;
                ++num_decimals;
                continue;
            }
            number = number * 10.0 + (at(p) - '0');
            ++p;
            ++num_digits;
            ++num_decimals;
        }
        if (num_digits >= max_digits)
            while (is_digit(at(p))) ++p;
        exponent -= num_decimals;
    }
    if (!any_digit) return out;
    if (negative) number = -number;
    if (at(p) == 'e' || at(p) == 'E') {
        out.maybe_int = false;
        ++p;
        bool exp_negative = false;
        if (at(p) == '-') {
            exp_negative = true;
            ++p;
        } else if (at(p) == '+') {
            ++p;
        }
        // pandas accumulates the exponent in a C int, which wraps past 2^31 ("1e4294967297" reads
        // 10.0); unsigned arithmetic reproduces the wrap without signed overflow.
        std::uint32_t n = 0;
        int exp_digits = 0;
        while (exp_digits < max_digits && is_digit(at(p))) {
            n = n * 10u + static_cast<std::uint32_t>(at(p) - '0');
            ++exp_digits;
            ++p;
        }
        exponent = static_cast<int>(static_cast<std::uint32_t>(exponent) + (exp_negative ? 0u - n : n));
        if (exp_digits == 0) --p;  // an 'e' without digits is not part of the number
    }
    if (exponent > 308) return out;  // out of range
    if (exponent > 0) {
        number *= e[exponent];
    } else if (exponent < -308) {
        if (exponent < -616) {
            number = 0.0;
        } else {
            number /= e[-308 - exponent];
            number /= e[308];
        }
    } else {
        number /= e[-exponent];
    }
    if (std::isinf(number)) return out;
    while (is_blank(at(p))) ++p;
    out.value = number;
    out.ok = p == s.size();
    return out;
}

// The infinity spellings pandas accepts when the decimal reader fails: exact, any letter case, over
// the whole text (an embedded NUL is a character like any other: "inf\0x" is no infinity).
std::optional<double> infinity_word(std::string_view s) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    const std::string word = text::lower_case(s);
    if (word == "inf" || word == "+inf" || word == "infinity" || word == "+infinity") return inf;
    if (word == "-inf" || word == "-infinity") return -inf;
    return std::nullopt;
}

// Python's int() of an integer text that the decimal reader accepted: blanks, a sign, digits.
std::optional<std::int64_t> exact_integer(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && is_blank(s[b])) ++b;
    while (e > b && is_blank(s[e - 1])) --e;
    if (b < e && s[b] == '+') ++b;
    std::int64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data() + b, s.data() + e, v);
    if (ec != std::errc() || ptr != s.data() + e) return std::nullopt;
    return v;
}

}  // namespace

std::optional<ParsedNumber> parse_number(std::string_view text) {
    const Scan scan = scan_decimal(text);
    if (!scan.ok) {
        const auto inf = infinity_word(text);
        if (!inf) return std::nullopt;
        return ParsedNumber{.value = *inf, .integer = std::nullopt, .integer_text = false};
    }
    ParsedNumber out{.value = scan.value, .integer = std::nullopt, .integer_text = scan.maybe_int};
    if (scan.maybe_int) out.integer = exact_integer(text);
    return out;
}

}  // namespace korva_free::table
