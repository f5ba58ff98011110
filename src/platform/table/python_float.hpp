#pragma once
// Python's float() of a text, the strict reading of table cells (numpy's astype(float) of a text is
// float() of it).
#include <optional>
#include <string_view>

namespace korva_free::table {

// The value float(text) gives, correctly rounded; nullopt where float() raises ValueError. As
// float() does: white space of any script around the number is ignored, digits of any script count
// as digits, underscores may stand between digits, "inf", "infinity" and "nan" (any case, signed)
// are accepted, an overflow reads ±inf and an underflow ±0. Ill-formed UTF-8 and NUL never parse.
std::optional<double> parse_python_float(std::string_view text);

}  // namespace korva_free::table
