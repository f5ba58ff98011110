/*
 * Renders columns and row labels as equally wide strings for a text table. The column kind picks
 * the rules: reals are formatted together, so that they share their notation and trimming, while
 * integers and object cells are written one by one. The results are then padded to the widest
 * entry, cells on the left and labels on the right, with widths counted in code points rather than
 * bytes.
 */
#include "platform/table/pandas_format.hpp"

#include "platform/pyfmt/pyfmt.hpp"
#include "platform/table/number_text.hpp"
#include "platform/text/text.hpp"

#include <algorithm>
#include <cmath>

namespace korva_free::table {
namespace {

constexpr int kPrecision = 6;  // display.precision

// Python's "{: .6f}" / "{: .6e}" (or without the blank), whatever the host's locale: `type` is 'f'
// or 'e'.
std::string python_float(double value, bool leading_space, char type) {
    // Gives " .6f" for a fixed-point number with the blank, which holds the place of a minus sign
    // so that both signs take the same width.
    return pyfmt::format(value, std::string(leading_space ? " ." : ".") + std::to_string(kPrecision) + type);
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// pandas' test for a fixed-point number: optional blanks and sign, digits, a point, digits.
bool is_number_with_decimal(const std::string& s) {
    std::size_t p = 0;
    while (p < s.size() && (s[p] == ' ' || (s[p] >= '\t' && s[p] <= '\r'))) ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    const std::size_t digits_start = p;
    while (p < s.size() && is_ascii_digit(s[p])) ++p;
    // A digit is required before the point but not after it, so "1." still counts as a number
    // while zeros are being trimmed.
    if (p == digits_start || p >= s.size() || s[p] != '.') return false;
    ++p;
    while (p < s.size() && is_ascii_digit(s[p])) ++p;
    // An exponent leaves characters unread, so "1.000000e+07" is rejected and scientific texts are
    // never trimmed.
    return p == s.size();
}

// Trims trailing zeros from every fixed-point number while all of them end in zero, then leaves
// one zero after a bare point.
void trim_zeros_alike(std::vector<std::string>& texts) {
    const auto should_trim = [&] {
        bool any = false;
        for (const std::string& t : texts) {
            if (!is_number_with_decimal(t)) continue;
            any = true;
            if (t.back() != '0') return false;
        }
        // Without a single fixed-point number this is false, which ends the loop below for a list
        // of only "NaN".
        return any;
    };
    // One zero goes from every number per round: "1.500000" and "2.250000" stop at "1.50" and
    // "2.25". Whole numbers stop at the bare point, so zeros before it are kept.
    while (should_trim())
        for (std::string& t : texts)
            if (is_number_with_decimal(t)) t.pop_back();
    for (std::string& t : texts)
        if (is_number_with_decimal(t) && t.back() == '.') t += '0';
}

std::vector<std::string> floats_with(bool leading_space, char type, const std::vector<double>& values) {
    std::vector<std::string> out;
    out.reserve(values.size());
    for (const double v : values) out.push_back(std::isnan(v) ? "NaN" : python_float(v, leading_space, type));
    trim_zeros_alike(out);
    return out;
}

// Trims without regard to other cells: 2.5 gives " 2.5", and 100 is cut to " 100." at the point
// and then becomes " 100.0".
std::string single_float(double value) {
    std::string s = python_float(value, true, 'f');
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s += '0';
    return s;
}

std::vector<std::string> right_aligned(std::vector<std::string> texts) {
    const std::size_t w = max_width(texts);
    for (std::string& t : texts) t = pad_left(t, w);
    return texts;
}

// Cells of an object column: a real number as "{: .6f}" trimmed on its own (the blank stays
// whatever `leading_space` says), anything else behind one blank when `leading_space` is set.
std::string text_cell(const TextCell& cell, bool leading_space) {
    const std::string lead = leading_space ? " " : "";
    if (const auto* d = std::get_if<double>(&cell)) return std::isnan(*d) ? lead + "NaN" : single_float(*d);
    if (const auto* s = std::get_if<std::string>(&cell)) return lead + escape_text(*s);
    return lead + "NaN";
}

}  // namespace

std::vector<std::string> format_floats(const std::vector<double>& values, bool leading_space) {
    std::vector<std::string> out = floats_with(leading_space, 'f', values);
    std::size_t longest = 0;
    for (const std::string& t : out) longest = std::max(longest, text::code_point_count(t));
    // The limit is 12 code points, measured after trimming and including the leading blank. With
    // the blank, 1234567.891 takes exactly 12 and stays fixed-point, while 1234567.8912 takes 13
    // and goes scientific.
    const bool too_long = longest > static_cast<std::size_t>(kPrecision + 6);
    bool has_large = false, has_small = false;
    for (const double v : values) {
        const double a = std::fabs(v);
        has_large = has_large || a > 1e6;
        has_small = has_small || (a < 1e-6 && a > 0);
    }
    // One tiny nonzero value is enough to switch the whole list, since six decimals would show
    // 1e-7 as zero. A large value switches it only when some text is also too long. NaN sets
    // neither flag, as its comparisons are false.
    if (has_small || (too_long && has_large)) out = floats_with(leading_space, 'e', values);
    return out;
}

std::vector<std::string> format_cells(const Column& column, bool leading_space) {
    std::vector<std::string> out;
    switch (column.kind()) {
        case Column::Kind::Real: return right_aligned(format_floats(column.reals(), leading_space));
        case Column::Kind::Integer:
            out.reserve(column.size());
            for (const std::int64_t v : column.integers())
                out.push_back(v < 0 || !leading_space ? std::to_string(v) : " " + std::to_string(v));
            return right_aligned(std::move(out));
        case Column::Kind::Text:
            out.reserve(column.size());
            for (const TextCell& cell : column.cells()) out.push_back(text_cell(cell, leading_space));
            return right_aligned(std::move(out));
    }
    return out;
}

std::vector<std::string> format_index(const std::vector<RowLabel>& index) {
    std::vector<std::string> out;
    out.reserve(index.size());
    // Also true for an empty index, which passes through the integer branch and returns an empty
    // list.
    const bool integers = std::all_of(index.begin(), index.end(),
                                      [](const RowLabel& l) { return std::holds_alternative<std::int64_t>(l); });
    if (integers) {
        // An integer index is formatted as an integer column ("{: d}"), then the blank column in
        // front is dropped, which stays when some label is negative.
        bool negative = false;
        // Labels 5 and 12 end as "5" and "12", but 5 and -3 as " 5" and "-3", the blank lining up
        // with the sign.
        for (const RowLabel& l : index) {
            const std::int64_t v = std::get<std::int64_t>(l);
            negative = negative || v < 0;
            out.push_back(v < 0 ? std::to_string(v) : " " + std::to_string(v));
        }
        if (!negative)
            for (std::string& t : out) t.erase(0, 1);
    } else {
        for (const RowLabel& l : index) out.push_back(escape_text(to_string(l)));
    }
    const std::size_t w = max_width(out);
    for (std::string& t : out) t = pad_right(t, w);
    return out;
}

// Keeps each cell on one line of the table. Working bytewise leaves UTF-8 intact, because the
// bytes of its multibyte characters never equal these ASCII codes.
std::string escape_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

std::string pad_left(const std::string& text, std::size_t width) {
    const std::size_t n = text::code_point_count(text);
    // Text that is already wide enough is returned whole, never cut; the test also keeps the
    // unsigned difference from wrapping around.
    return n >= width ? text : std::string(width - n, ' ') + text;
}

std::string pad_right(const std::string& text, std::size_t width) {
    const std::size_t n = text::code_point_count(text);
    return n >= width ? text : text + std::string(width - n, ' ');
}

// Zero for an empty list, so padding to this width is then harmless.
std::size_t max_width(const std::vector<std::string>& texts) {
    std::size_t w = 0;
    for (const std::string& t : texts) w = std::max(w, text::code_point_count(t));
    return w;
}

}  // namespace korva_free::table
