/*
 * Decodes UTF-8 strictly, classifies code points by looking them up in sorted range tables, and
 * writes a text as a Python literal. decode_at does the decoding for both public readers, which
 * differ in how they take a bad byte: decode_utf8 gives up on the whole text, while python_repr
 * shows the byte as an escape and goes on.
 */
#include "platform/text/python_str.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <span>

#include "platform/text/unicode_tables.hpp"

namespace korva_free::text {
namespace {

using tables::CodeRange;

// The range holding c, if any (the tables are sorted and disjoint).
const CodeRange* find_range(std::span<const CodeRange> ranges, char32_t c) {
    // Finds the first range that starts beyond c, so only the one before it can hold c; its last
    // value then decides whether c falls in the gap after it.
    const auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                     [](char32_t x, const CodeRange& r) { return x < r.first; });
    if (it == ranges.begin()) return nullptr;
    const CodeRange& r = *(it - 1);
    return c <= r.last ? &r : nullptr;
}

// The code point starting at text[i] and its byte length; none for a byte that does not start a
// well-formed sequence.
struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Needs i < text.size(), as the lead byte is read without a check.
std::optional<Decoded> decode_at(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return Decoded{lead, 1};
    std::size_t length;
    char32_t c, smallest;
    if ((lead & 0xE0) == 0xC0) {
        // smallest is the lowest code point that needs this many bytes. It exposes overlong forms:
        // C0 80 decodes to 0, which is below 0x80, and is refused.
        length = 2, c = lead & 0x1F, smallest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, c = lead & 0x0F, smallest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, c = lead & 0x07, smallest = 0x10000;
    } else {
        return std::nullopt;
    }
    // Guards the reads in the loop below; a sequence cut off by the end of the text counts as
    // ill-formed.
    if (i + length > text.size()) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < smallest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
    return Decoded{c, length};
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void append_escaped(std::string& out, char32_t c, char quote) {
    // Only the quote that encloses the text is escaped; the other kind passes through bare.
    if (c == static_cast<char32_t>(quote) || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
    } else if (c == '\t') {
        out += "\\t";
    } else if (c == '\n') {
        out += "\\n";
    } else if (c == '\r') {
        // ASCII is decided by range alone, without a table search. The three controls with short
        // escapes must be handled before this branch, or they would come out as \x09, \x0a and
        // \x0d.
        out += "\\r";
    } else if (c < 0x80 ? (c < 0x20 || c == 0x7F) : !is_printable(c)) {
        out += c <= 0xFF ? fmt::format("\\x{:02x}", static_cast<unsigned>(c))
                         : c <= 0xFFFF ? fmt::format("\\u{:04x}", static_cast<unsigned>(c))
                                       : fmt::format("\\U{:08x}", static_cast<unsigned>(c));
    } else {
        append_utf8(out, c);
    }
}

}  // namespace

std::optional<std::u32string> decode_utf8(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto d = decode_at(text, i);
        if (!d) return std::nullopt;
        out += d->code_point;
        i += d->length;
    }
    return out;
}

bool is_space(char32_t c) { return find_range(tables::space, c) != nullptr; }

int decimal_value(char32_t c) {
    const CodeRange* r = find_range(tables::decimal_runs, c);
    // Relies on each run starting at a digit zero. The remainder lets one run cover several sets
    // of ten in a row: offset 23 is the digit 3.
    return r ? static_cast<int>((c - r->first) % 10) : -1;
}

bool is_printable(char32_t c) { return find_range(tables::non_printable, c) == nullptr; }

std::string python_repr(std::string_view text) {
    const bool single = text.find('\'') != std::string_view::npos;
    const bool double_ = text.find('"') != std::string_view::npos;
    const char quote = single && !double_ ? '"' : '\'';
    std::string out(1, quote);
    for (std::size_t i = 0; i < text.size();) {
        if (const auto d = decode_at(text, i)) {
            append_escaped(out, d->code_point, quote);
            i += d->length;
        } else {
            // Moves on by a single byte, so a good character right after a bad byte survives: C3
            // 41 shows as \xc3A.
            out += fmt::format("\\x{:02x}", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            ++i;
        }
    }
    return out + quote;
}

}  // namespace korva_free::text
