#pragma once
// The cell and label texts pandas 1.5 prints for a column or an index (its `format_array` and
// `Index.format` with default display options), shared by the table and series renderers.
#include "korva_free/table.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace korva_free::table {

// A column's cells as pandas formats them, right-aligned to one width. `leading_space` is pandas'
// flag of the same name, set when the row labels are shown: a blank in front of numbers and texts.
std::vector<std::string> format_cells(const Column& column, bool leading_space = true);
// A float64 column's cells before alignment: fixed six decimals with trailing zeros trimmed alike,
// or the whole column in exponent form when values are tiny, or large and too long.
std::vector<std::string> format_floats(const std::vector<double>& values, bool leading_space = true);
// Row labels, left-aligned to one width (an integer index keeps a blank for the sign when a
// label is negative).
std::vector<std::string> format_index(const std::vector<RowLabel>& index);
// pandas' escaping of a text shown in a table: tabs, carriage returns and newlines as \t, \r, \n.
std::string escape_text(std::string_view text);

std::string pad_left(const std::string& text, std::size_t width);   // right-aligned
std::string pad_right(const std::string& text, std::size_t width);  // left-aligned
std::size_t max_width(const std::vector<std::string>& texts);

}  // namespace korva_free::table
