/*
 * Turns numbers and cells into the text that identifies a category. Cells holding a number pass
 * through the numeric overload, so both entry points agree on it.
 */
#include "model/category_key.hpp"

#include <cmath>
#include <cstdint>
#include <variant>

#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::model {

std::string category_key(double value) {
    if (std::isnan(value)) return missing_category;
    // 2^63 is exactly representable; every integral double below it in magnitude fits int64.
    constexpr double int64_bound = 9223372036854775808.0;
    // The range test must precede the cast, which is undefined outside int64. 3.0 gives "3", while
    // 2.5 and infinities go to repr.
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < int64_bound)
        return std::to_string(static_cast<std::int64_t>(value));
    return pyfmt::repr(value);
}

std::string category_key(const Column& column, std::size_t row) {
    switch (column.kind()) {
        case Column::Kind::Real: return category_key(column.number(row));
        // Formatted directly, as a detour through double could round integers beyond 2^53.
        case Column::Kind::Integer: return std::to_string(column.integers().at(row));
        case Column::Kind::Text: break;
    }
    const TextCell& cell = column.cells().at(row);
    if (const auto* text = std::get_if<std::string>(&cell)) return *text;
    if (const auto* number = std::get_if<double>(&cell)) return category_key(*number);
    return missing_category;
}

}  // namespace korva_free::model
