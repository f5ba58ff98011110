// Python's '%' operator with one float operand: "%.2f" % x, "%8.3e" % x, "%d" % x, and literal text
// around the conversion. Padding and sign placement follow CPython's printf-style formatter.
#include "platform/pyfmt/pyfmt.hpp"

#include <korva_free/errors.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace korva_free::pyfmt {
namespace {

// A width or precision of -1 means that none was written, which differs from an explicit zero:
// "%f" later takes six fraction digits, "%.0f" takes none.
struct Conversion {
    bool left = false, plus = false, blank = false, alternate = false, zero = false;
    long width = -1;
    long precision = -1;
    char type = '\0';
};

// Returns 0 when no digit stands at `pos`, so "%.f" has precision 0. The bound is tested before
// each multiplication: a value of at most 100000000 grows to at most 1000000009, which fits even a
// 32-bit long.
long read_number(std::string_view s, std::size_t& pos) {
    long v = 0;
    while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (v > 100000000) throw ValueError("width too big");
        v = v * 10 + (s[pos++] - '0');
    }
    return v;
}

// Parses the conversion that starts after a '%' at `pos`; leaves `pos` after its type.
Conversion parse_conversion(std::string_view s, std::size_t& pos) {
    Conversion c;
    if (pos < s.size() && s[pos] == '(') throw TypeError("format requires a mapping");
    // Flags come in any order and may repeat. A leading '0' is taken here as a flag, so "%08.3f"
    // sets zero and leaves 8 to be read as the width.
    for (; pos < s.size(); ++pos) {
        const char f = s[pos];
        if (f == '-') c.left = true;
        else if (f == '+') c.plus = true;
        else if (f == ' ') c.blank = true;
        else if (f == '#') c.alternate = true;
        else if (f == '0') c.zero = true;
        else break;
    }
    // A '*' takes its number from a further operand, and there is just the one float.
    if (pos < s.size() && s[pos] == '*') throw TypeError("* wants int");
    if (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') c.width = read_number(s, pos);
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        if (pos < s.size() && s[pos] == '*') throw TypeError("* wants int");
        c.precision = read_number(s, pos);
    }
    while (pos < s.size() && (s[pos] == 'h' || s[pos] == 'l' || s[pos] == 'L')) ++pos;
    if (pos >= s.size()) throw ValueError("incomplete format");
    c.type = s[pos++];
    return c;
}

// int(x) for the integer conversions: truncation toward zero, exact digits.
std::string truncated_digits(double x) {
    if (std::isnan(x)) throw ValueError("cannot convert float NaN to integer");
    if (std::isinf(x)) throw RuntimeError("cannot convert float infinity to integer");
    const double t = std::trunc(x);
    // The largest double has 309 integer digits, so 330 characters hold them and a sign.
    std::string buf(330, '\0');
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), t, std::chars_format::fixed, 0);
    buf.resize(static_cast<std::size_t>(res.ptr - buf.data()));
    // Truncating -0.5 gives -0.0, which prints as "-0", but an integer zero has no sign.
    if (buf == "-0") buf = "0";
    return buf;
}

// Precision is a minimum digit count that leaves out the sign: "%.3d" of -5 gives "-005".
std::string integer_text(double x, const Conversion& c) {
    std::string text = truncated_digits(x);
    const bool negative = text[0] == '-';
    std::string digits = negative ? text.substr(1) : text;
    if (c.precision > static_cast<long>(digits.size()))
        digits.insert(0, static_cast<std::size_t>(c.precision) - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

// Builds a spec such as "#.2f" for format(). Width, fill and the plus or blank flag stay out of it
// because pad() applies them afterwards.
std::string float_text(double x, const Conversion& c) {
    std::string spec = c.alternate ? "#" : "";
    spec += '.' + std::to_string(c.precision < 0 ? 6 : c.precision);
    spec += c.type;
    return format(x, spec);
}

// Width, fill and sign around a converted value, as CPython places them.
std::string pad(std::string text, const Conversion& c, bool numeric) {
    const char fill = numeric && c.zero ? '0' : ' ';
    std::size_t len = text.size();
    char sign = '\0';
    std::size_t start = 0;
    // The sign is taken off numeric text so that zeros can go between it and the digits. Text from
    // %s keeps its minus as an ordinary character.
    if (numeric) {
        if (text[0] == '-' || text[0] == '+') sign = text[0], start = 1, --len;
        else if (c.plus) sign = '+';
        else if (c.blank) sign = ' ';
    }
    // Raising the width to at least `len` keeps the unsigned subtractions below from wrapping.
    std::size_t width = std::max<std::size_t>(c.width < 0 ? 0 : static_cast<std::size_t>(c.width), len);
    std::string out;
    // With zero fill the sign goes out first and uses up one column: "%+08.2f" of 3.14159 has len
    // 4, so width drops from 8 to 7 and three zeros follow, giving "+0003.14".
    if (sign) {
        if (fill != ' ') out += sign;
        if (width > len) --width;
    }
    if (width > len && !c.left) {
        out.append(width - len, fill);
        width = len;
    }
    // With blank fill the sign follows the padding, next to the digits: "%+8.2f" gives "   +3.14".
    if (sign && fill == ' ') out += sign;
    out.append(text, start, std::string::npos);
    // Padding on the right is blank even under the '0' flag, since zeros there would change the
    // number.
    if (width > len) out.append(width - len, ' ');
    return out;
}

std::string unsupported(char type, std::size_t index) {
    char code[8];
    // The cast to unsigned char keeps a byte above 0x7f from printing as a negative number.
    const auto r = std::to_chars(code, code + sizeof code, static_cast<unsigned char>(type), 16);
    return std::string("unsupported format character '") + type + "' (0x" + std::string(code, r.ptr) +
           ") at index " + std::to_string(index);
}

std::string convert(double x, const Conversion& c, std::size_t index) {
    switch (c.type) {
        case 'd': case 'i': case 'u':
            return pad(integer_text(x, c), c, true);
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G':
            return pad(float_text(x, c), c, true);
        case 's': case 'r': case 'a': {
            std::string text = repr(x);
            // For text conversions the precision is a maximum length: "%.3s" of 3.14159 gives
            // "3.1".
            if (c.precision >= 0 && static_cast<long>(text.size()) > c.precision)
                text.resize(static_cast<std::size_t>(c.precision));
            return pad(text, c, false);
        }
        case 'o': case 'x': case 'X':
            throw TypeError(std::string("%") + c.type + " format: an integer is required, not float");
        case 'c':
            throw TypeError("%c requires int or char");
        default:
            throw ValueError(unsupported(c.type, index));
    }
}

}  // namespace

// Copies literal text and lets exactly one conversion consume `x`; `used` tracks that. "[%.1f%%]"
// with 12.34 gives "[12.3%]".
std::string percent(std::string_view conversion, double x) {
    std::string out;
    bool used = false;
    std::size_t pos = 0;
    while (pos < conversion.size()) {
        const char ch = conversion[pos++];
        if (ch != '%') {
            out += ch;
            continue;
        }
        const Conversion c = parse_conversion(conversion, pos);
        // A percent sign consumes no operand, and flags or a width parsed before it have no
        // effect.
        if (c.type == '%') {
            out += '%';
            continue;
        }
        if (used) throw TypeError("not enough arguments for format string");
        // `pos` is already past the type character, so pos - 1 is the index an error message
        // reports.
        out += convert(x, c, pos - 1);
        used = true;
    }
    // A text without a consuming conversion, the empty one included, leaves the operand over and
    // throws.
    if (!used) throw TypeError("not all arguments converted during string formatting");
    return out;
}

}  // namespace korva_free::pyfmt
