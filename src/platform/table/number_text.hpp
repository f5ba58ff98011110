#pragma once
// pandas' numeric coercion of text cells, and the code-point width of a text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korva_free::detail {

// A text cell read as pandas' `to_numeric(errors='coerce')` reads it.
struct ParsedNumber {
    double value = 0.0;                   // pandas' own reading, not always correctly rounded
    std::optional<std::int64_t> integer;  // set for an integer text (no point, no exponent) within int64
    bool integer_text = false;            // an integer text, whether or not it fits int64
};
// nullopt when the text does not parse (the cell becomes missing).
std::optional<ParsedNumber> parse_number(std::string_view text);

// The number of Unicode code points of a UTF-8 text (what Python's len() counts).
std::size_t code_points(std::string_view text);

}  // namespace korva_free::detail
