// Python's float text. Digits come from std::to_chars, which gives the shortest round-trip digits and
// correctly rounded fixed/scientific digits (ties to even on the exact binary value), the same digits
// Python's dtoa yields; the layout around them follows CPython's float formatting and its
// format-spec renderer step by step, so widths, grouping and zero padding come out identical.
#include "platform/pyfmt/pyfmt.hpp"

#include "platform/pyfmt/digits.hpp"
#include "platform/text/text.hpp"

#include <korva_free/errors.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace korva_free::pyfmt {
namespace {

using detail::Digits;

// How a float is laid out: CPython's format codes 'e', 'f', 'g' and 'r' (repr).
struct Layout {
    char code = 'r';
    // Counts the digits after the point for 'e' and 'f' and the significant digits for 'g'; 'r'
    // does not use it.
    int precision = 0;
    bool add_dot_0 = false;  // an integral fixed result keeps ".0"
    bool alternate = false;  // '#': keep the point and trailing zeros
    bool upper = false;
};

// The unsigned text of a finite value from its decimal digits.
std::string lay_out(Digits d, const Layout& how) {
    // `decpt` is the position of the decimal point within the digits: "314" with decpt 1 is 3.14,
    // and "125" with decpt -2 is 0.00125. `vend` is the position, on the same scale, up to which
    // zeros fill the text. The digits must not run past `vend`, because the differences below are
    // cast to an unsigned size.
    const auto n = static_cast<long>(d.digits.size());
    long decpt = d.decpt;
    long vend = n;
    bool use_exp = false;
    switch (how.code) {
        case 'e':
            use_exp = true;
            vend = how.precision + 1;  // one digit before the point
            break;
        case 'f':
            // Counting from the point gives a fixed number of places: decpt 1 and precision 2 end
            // the text at position 3, so "15" becomes 1.50.
            vend = decpt + how.precision;
            break;
        case 'g':
            // With add_dot_0 the exponent starts one digit earlier, which leaves room for the
            // ".0": format(100.0, ".3") has decpt 3 > 2 and gives "1e+02", while ".3g" gives
            // "100".
            if (decpt <= -4 || decpt > (how.add_dot_0 ? how.precision - 1 : how.precision)) use_exp = true;
            // The '#' flag pads to the full precision: "#.4g" of 1.5 gives "1.500".
            if (how.alternate) vend = how.precision;
            break;
        default:  // 'r': exponent below 1e-4 and from 1e16 on
            if (decpt <= -4 || decpt > 16) use_exp = true;
            break;
    }
    long exp = 0;
    if (use_exp) {
        // Scientific form puts the point after the first digit and moves the rest into the
        // exponent: "125" with decpt 3 becomes 1.25 with exponent 2.
        exp = decpt - 1;
        decpt = 1;
    }
    // A value below one starts one position before the point, which yields the single zero in
    // front of it.
    const long vstart = decpt <= 0 ? decpt - 1 : 0;
    // Asking for one position past the point produces the ".0": for 3.0, decpt 1 raises `vend` to
    // 2, so one zero follows "3.". Exponent forms skip this, hence "1e+16".
    if (!use_exp && how.add_dot_0)
        vend = std::max(vend, decpt + 1);
    else
        vend = std::max(vend, decpt);

    std::string out;
    if (decpt <= 0) {
        out.append(static_cast<std::size_t>(decpt - vstart), '0');
        out += '.';
        out.append(static_cast<std::size_t>(-decpt), '0');
    } else {
        out.append(static_cast<std::size_t>(-vstart), '0');
    }
    // When decpt equals n the point ends up last, and either zeros follow it or it is dropped
    // below. In the other branch the digits lie wholly before or wholly after the point.
    if (0 < decpt && decpt <= n) {
        out.append(d.digits, 0, static_cast<std::size_t>(decpt));
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(decpt));
    } else {
        out += d.digits;
    }
    // The digits stop short of the point, so zeros fill the gap: "1" with decpt 3 becomes "100."
    // and then takes the zeros up to `vend`.
    if (n < decpt) {
        out.append(static_cast<std::size_t>(decpt - n), '0');
        out += '.';
        out.append(static_cast<std::size_t>(vend - decpt), '0');
    } else {
        out.append(static_cast<std::size_t>(vend - n), '0');
    }
    if (out.back() == '.' && !how.alternate) out.pop_back();
    if (use_exp) {
        out += how.upper ? 'E' : 'e';
        out += exp < 0 ? '-' : '+';
        const long a = exp < 0 ? -exp : exp;
        // The exponent has at least two digits, as in 1e-05, but may have three, as in 1e+100.
        if (a < 10) out += '0';
        out += std::to_string(a);
    }
    return out;
}

// The digits a layout needs, as CPython asks dtoa for them: shortest for repr, n significant for 'e'
// and 'g', n places for 'f'.
Digits digits_for(double ax, const Layout& how) {
    switch (how.code) {
        case 'e':
            return detail::significant_digits(ax, how.precision + 1);
        case 'g':
            return detail::significant_digits(ax, how.precision == 0 ? 1 : how.precision);
        case 'f':
            return detail::fixed_digits(ax, how.precision);
        default:
            return detail::shortest_digits(ax);
    }
}

// The unsigned text of any value, with its sign apart ('-' or none).
struct SignedText {
    bool negative = false;
    std::string body;
};

// Keeps the sign out of the body so that render_number can put padding between the two.
SignedText float_text(double x, Layout how, bool no_negative_zero = false) {
    SignedText t;
    if (std::isnan(x)) {  // a NaN never shows a minus sign
        t.body = how.upper ? "NAN" : "nan";
        return t;
    }
    // signbit, unlike x < 0, also sees the minus of -0.0.
    t.negative = std::signbit(x);
    if (std::isinf(x)) {
        t.body = how.upper ? "INF" : "inf";
        return t;
    }
    // lay_out compares decpt with the precision, so zero has to become one before it runs: 5.0
    // under ".0g" has decpt 1 and would otherwise print as "5e+00" instead of "5".
    if (how.code == 'g' && how.precision == 0) how.precision = 1;
    const Digits d = digits_for(std::fabs(x), how);
    // The test looks at the rounded digits and not at x, so a small negative value that rounds to
    // zero loses its minus too: -0.04 under "z.1f" prints "0.0".
    if (no_negative_zero && (d.digits.empty() || d.digits == "0")) t.negative = false;
    t.body = lay_out(d, how);
    return t;
}

// ---- format-spec mini-language -------------------------------------------------------------------

struct Spec {
    std::string fill = " ";  // one code point, in UTF-8
    char align = '>';
    char sign = '\0';
    bool no_neg_0 = false;
    bool alternate = false;
    // Here and in `precision`, -1 means not given, while 0 is a value the spec can state.
    long width = -1;
    char thousands = '\0';  // ',' or '_'
    long precision = -1;
    char type = '\0';
};

// '=' puts the padding between the sign and the digits.
bool is_align(char c) { return c == '<' || c == '>' || c == '=' || c == '^'; }

// Reads a decimal count; returns the number of characters read.
std::size_t read_count(std::string_view s, std::size_t& pos, long& value) {
    const std::size_t start = pos;
    value = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        // Keeps the result within int, which format_float relies on when it narrows the precision:
        // a value up to 214748363 grows to at most 2147483639.
        if (value > (std::numeric_limits<int>::max() - 9) / 10)
            throw ValueError("Too many decimal digits in format string");
        value = value * 10 + (s[pos] - '0');
        ++pos;
    }
    return pos - start;
}

Spec parse_spec(std::string_view s, const char* type_name) {
    Spec spec;
    std::size_t pos = 0;
    bool fill_given = false, align_given = false;
    // The fill may take several bytes in UTF-8, so the alignment is looked for after the whole
    // first code point.
    const std::size_t first = s.empty() ? 0 : text::first_code_point_size(s);
    // This form is tried before a bare alignment because the fill may itself be an alignment
    // character: "<>8" fills with '<' and aligns right.
    if (s.size() > first && is_align(s[first])) {
        spec.fill = std::string(s.substr(0, first));
        spec.align = s[first];
        fill_given = align_given = true;
        pos = first + 1;
    } else if (!s.empty() && is_align(s[0])) {
        spec.align = s[0];
        align_given = true;
        pos = 1;
    }
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-' || s[pos] == ' ')) spec.sign = s[pos++];
    if (pos < s.size() && s[pos] == 'z') spec.no_neg_0 = true, ++pos;
    if (pos < s.size() && s[pos] == '#') spec.alternate = true, ++pos;
    // A '0' before the width means zero fill after the sign, unless an alignment was given, which
    // then stays. After an explicit fill it is just the first digit of the width, so "*>08" has
    // width 8.
    if (!fill_given && pos < s.size() && s[pos] == '0') {
        spec.fill = "0";
        if (!align_given) spec.align = '=';
        ++pos;
    }
    // read_count stores 0 when it finds no digits, so the "not given" mark has to be put back.
    if (read_count(s, pos, spec.width) == 0) spec.width = -1;
    if (pos < s.size() && s[pos] == ',') spec.thousands = ',', ++pos;
    if (pos < s.size() && s[pos] == '_') {
        if (spec.thousands) throw ValueError("Cannot specify both ',' and '_'.");
        spec.thousands = '_', ++pos;
    }
    // The check above catches ",_"; this one catches the opposite order, "_,".
    if (pos < s.size() && s[pos] == ',' && spec.thousands == '_')
        throw ValueError("Cannot specify both ',' and '_'.");
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        if (read_count(s, pos, spec.precision) == 0) throw ValueError("Format specifier missing precision");
    }
    // At most one character may be left, the type. Whether it suits the value is decided by the
    // caller, since integers and floats accept different types.
    if (s.size() - pos > 1)
        throw ValueError("Invalid format specifier '" + std::string(s) + "' for object of type '" + type_name + "'");
    if (pos < s.size()) spec.type = s[pos];
    // Grouping is allowed just for the decimal types and for no type. A 'd' passes here even for a
    // float and is rejected later by format_float.
    if (spec.thousands) {
        switch (spec.type) {
            case 'd': case 'e': case 'f': case 'g': case 'E': case 'G': case '%': case 'F': case '\0':
                break;
            default:
                if (spec.type == 'n')
                    throw ValueError(std::string("Cannot specify '") + spec.thousands + "' with 'n'.");
                throw ValueError(std::string("Cannot specify '") + spec.thousands + "' with '" + spec.type + "'.");
        }
    }
    return spec;
}

// Groups the integer digits from the right, widening with leading zeros to `min_width` characters
// (zero padding counts its separators too), as CPython's thousands grouping does.
std::string grouped_digits(std::string_view digits, long min_width, char sep) {
    // The text is built back to front, so groups of three count from the units digit, and is
    // reversed at the end.
    std::string rev;
    long remaining = static_cast<long>(digits.size());
    auto take = [&](long len) {
        const long zeros = std::max(0L, len - remaining);
        const long chars = std::max(0L, std::min(remaining, len));
        for (long i = 0; i < chars; ++i) rev += digits[static_cast<std::size_t>(remaining - 1 - i)];
        rev.append(static_cast<std::size_t>(zeros), '0');
        remaining -= chars;
    };
    if (sep) {
        bool use_sep = false;
        while (true) {
            // At least one digit follows each separator, so the text cannot begin with one. This
            // can exceed the width by a column: 1234 under "08," gives "0,001,234", nine
            // characters.
            const long len = std::min(3L, std::max({remaining, min_width, 1L}));
            if (use_sep) rev += sep;
            take(len);
            use_sep = true;
            min_width -= len;
            // The loop ends before a column is charged for another separator. For 1234 with
            // min_width 10, groups of 3, 3 and 2 leave 6, 2 and then 0 columns, giving
            // "00,001,234".
            if (remaining <= 0 && min_width <= 0) break;
            min_width -= 1;
        }
    } else {
        take(std::max({remaining, min_width, 1L}));
    }
    return {rev.rbegin(), rev.rend()};
}

// Counts repetitions of the fill, not bytes, so a multi-byte fill still takes one column each
// time. Zero or a negative count gives an empty text.
std::string repeat(const std::string& fill, long n) {
    std::string out;
    for (long i = 0; i < n; ++i) out += fill;
    return out;
}

// Places sign, padding and grouping around an unsigned number text: its leading digits, then an
// optional decimal point and the rest (fraction, exponent, '%', or a word like "inf").
std::string render_number(const Spec& spec, bool negative, std::string_view body) {
    // Splits the body into leading digits, point and remainder: "1.5e+03" gives "1" and "5e+03",
    // while "inf" has no digits and is all remainder.
    std::size_t n_int = 0;
    while (n_int < body.size() && body[n_int] >= '0' && body[n_int] <= '9') ++n_int;
    const bool has_decimal = n_int < body.size() && body[n_int] == '.';
    const std::string_view remainder = body.substr(n_int + (has_decimal ? 1 : 0));

    char sign = '\0';
    if (spec.sign == '+')
        sign = negative ? '-' : '+';
    else if (spec.sign == ' ')
        sign = negative ? '-' : ' ';
    else if (negative)
        sign = '-';
    const long non_digit = (sign ? 1 : 0) + (has_decimal ? 1 : 0) + static_cast<long>(remainder.size());
    // Zero padding after the sign is handed to grouped_digits so that separators run through the
    // added zeros too. Without a width this is negative, which asks for no widening.
    const long min_width = (spec.fill == "0" && spec.align == '=') ? spec.width - non_digit : 0;
    const std::string digits =
        n_int == 0 ? std::string() : grouped_digits(body.substr(0, n_int), min_width, spec.thousands);

    long left = 0, inner = 0, right = 0;
    // Measured after grouping, so padding is zero or less when the zeros have already filled the
    // width. "inf" gets no zeros from grouping and takes them here: "08" gives "00000inf".
    const long padding = spec.width - (non_digit + static_cast<long>(digits.size()));
    if (padding > 0) {
        switch (spec.align) {
            case '<': right = padding; break;
            // An odd column goes to the right: 1.5 under "^6" has one blank before it and two
            // after.
            case '^': left = padding / 2, right = padding - left; break;
            case '=': inner = padding; break;
            default: left = padding; break;
        }
    }
    std::string out = repeat(spec.fill, left);
    if (sign) out += sign;
    out += repeat(spec.fill, inner);
    out += digits;
    if (has_decimal) out += '.';
    out += remainder;
    out += repeat(spec.fill, right);
    return out;
}

std::string format_float(double x, const Spec& spec) {
    Layout how;
    how.alternate = spec.alternate;
    char type = spec.type;
    int default_precision = 6;
    switch (type) {
        case '\0':
            how.add_dot_0 = true;
            type = 'r';
            default_precision = 0;
            break;
        case 'n':
            type = 'g';
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case '%':
            break;
        default:
            throw ValueError(std::string("Unknown format code '") + type + "' for object of type 'float'");
    }
    const bool percent_sign = type == '%';
    // Scaling comes before rounding, so the precision counts places of the percentage: 0.125 under
    // ".1%" gives "12.5%".
    if (percent_sign) {
        type = 'f';
        x *= 100;
    }
    how.precision = static_cast<int>(spec.precision < 0 ? default_precision : spec.precision);
    // A precision without a type selects 'g' but keeps add_dot_0, so 3.0 under ".3" gives "3.0"
    // where ".3g" gives "3".
    if (spec.precision >= 0 && type == 'r') type = 'g';
    how.upper = type == 'E' || type == 'F' || type == 'G';
    // lay_out and digits_for know the lower-case codes alone; `upper` carries the case of the
    // exponent letter, INF and NAN.
    how.code = static_cast<char>(how.upper ? type - 'A' + 'a' : type);
    SignedText t = float_text(x, how, spec.no_neg_0);
    // The sign becomes part of the body before rendering, so it counts towards the width.
    if (percent_sign) t.body += '%';
    return render_number(spec, t.negative, t.body);
}

std::string integer_digits(std::int64_t n) {
    // Negating as unsigned is defined even for the smallest int64, whose magnitude 2^63 does not
    // fit the signed type.
    const auto magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    return std::to_string(magnitude);
}

}  // namespace

std::string repr(double x) {
    const SignedText t = float_text(x, Layout{.code = 'r', .add_dot_0 = true});
    return t.negative ? "-" + t.body : t.body;
}

std::string str(double x) { return repr(x); }
std::string repr(std::int64_t x) { return std::to_string(x); }
std::string str(std::int64_t x) { return std::to_string(x); }

// The spec is parsed before the value is looked at, so a malformed one throws for NaN and
// infinities too.
std::string format(double x, std::string_view spec) { return format_float(x, parse_spec(spec, "float")); }

std::string format(std::int64_t n, std::string_view spec_text) {
    const Spec spec = parse_spec(spec_text, "int");
    switch (spec.type) {
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case '%':
            // The conversion to double rounds integers beyond 2^53 that have no exact double.
            return format_float(static_cast<double>(n), spec);
        case '\0': case 'd': case 'n':
            break;
        default:
            throw ValueError(std::string("Unknown format code '") + spec.type + "' for object of type 'int'");
    }
    // Float types have already returned, so ".2f" is accepted for an integer, while ".2" and ".2d"
    // throw here.
    if (spec.precision >= 0) throw ValueError("Precision not allowed in integer format specifier");
    if (spec.no_neg_0) throw ValueError("Negative zero coercion (z) not allowed in integer format specifier");
    return render_number(spec, n < 0, integer_digits(n));
}

}  // namespace korva_free::pyfmt
