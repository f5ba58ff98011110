#pragma once
// What Python knows about the characters of a str, for texts that must be read or shown as Python
// reads and shows them: UTF-8 decoding, white space, decimal digits of any script, and repr().
#include <optional>
#include <string>
#include <string_view>

namespace korva_free::text {

// The code points of a well-formed UTF-8 text (no overlong forms, surrogates or values beyond
// U+10FFFF); nullopt otherwise.
std::optional<std::u32string> decode_utf8(std::string_view text);

bool is_space(char32_t c);       // str.isspace()
int decimal_value(char32_t c);   // unicodedata.decimal(c): 0 … 9, or -1 for a character without one
bool is_printable(char32_t c);   // str.isprintable()

// repr() of the text as a Python str: single quotes unless the text holds a single quote and no
// double one; backslash, the quote, \t \n \r and unprintable characters escaped (\xhh, \uhhhh,
// \Uhhhhhhhh). A byte that is not part of well-formed UTF-8 shows as \xhh.
std::string python_repr(std::string_view text);

}  // namespace korva_free::text
