/*
 * Brings a profile given as a table, a series or a vector into one flat list of values, and turns
 * such a list back into a series. Missing table and series cells become NaN on the way in, so
 * later comparisons meet one form of missing value, though None is accepted as well.
 */
#include "explain/profile.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace korva_free::explain {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A text column may also hold numbers, so each cell is tested by its own type; a cell with neither
// becomes NaN.
Value cell_value(const Column& column, std::size_t row) {
    if (column.is_numeric()) return Value(column.number(row));
    const TextCell& cell = column.cells()[row];
    if (const auto* number = std::get_if<double>(&cell)) return Value(*number);
    if (const auto* text = std::get_if<std::string>(&cell)) return Value(*text);
    return Value(kNaN);
}

}  // namespace

ValueList row_values(const Table& table, std::size_t row) {
    ValueList values;
    values.reserve(table.n_cols());
    for (const Column& column : table.columns()) values.push_back(cell_value(column, row));
    return values;
}

ValueList flatten_profile(const Table& x_original) {
    ValueList values;
    for (std::size_t i = 0; i < x_original.n_rows(); ++i) {
        ValueList row = row_values(x_original, i);
        values.insert(values.end(), row.begin(), row.end());
    }
    return values;
}

ValueList flatten_profile(const Series& x_original) {
    ValueList values;
    for (std::size_t i = 0; i < x_original.size(); ++i) values.push_back(cell_value(x_original.values(), i));
    return values;
}

ValueList flatten_profile(const Eigen::VectorXd& x_original) {
    return ValueList(x_original.data(), x_original.data() + x_original.size());
}

bool is_missing(const Value& v) { return v.is_none() || (v.is_number() && std::isnan(v.as_double())); }

bool same_value(const Value& a, const Value& b) {
    // Missing values are settled first because NaN compares unequal to itself.
    if (is_missing(a) || is_missing(b)) return is_missing(a) && is_missing(b);
    return a == b;
}

Series profile_series(const ValueList& x_array) {
    // A single text makes the whole series a text one: {1.5, "red", NaN} becomes a number, a text
    // and an empty cell.
    const bool any_text = std::any_of(x_array.begin(), x_array.end(), [](const Value& v) { return v.is_text(); });
    if (!any_text) {
        std::vector<double> numbers;
        for (const Value& v : x_array) numbers.push_back(is_missing(v) ? kNaN : v.as_double());
        return Series(std::move(numbers));
    }
    std::vector<TextCell> cells;
    for (const Value& v : x_array) {
        if (v.is_text()) cells.emplace_back(v.as_text());
        else if (is_missing(v)) cells.emplace_back(std::monostate{});
        else cells.emplace_back(v.as_double());
    }
    return Series(Column::text("", std::move(cells)));
}

}  // namespace korva_free::explain
