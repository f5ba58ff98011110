#pragma once
// pandas' numeric coercion of text cells.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korva_free::table {

// A text cell read as pandas' `to_numeric(errors='coerce')` reads it.
struct ParsedNumber {
    double value = 0.0;                   // pandas' own reading, not always correctly rounded
    std::optional<std::int64_t> integer;  // set for an integer text (no point, no exponent) within int64
    bool integer_text = false;            // an integer text, whether or not it fits int64
};
// nullopt when the text does not parse (the cell becomes missing).
std::optional<ParsedNumber> parse_number(std::string_view text);

}  // namespace korva_free::table
