#pragma once
// The one reading of table cells as 64-bit floats. Numeric cells are taken as they are and a missing
// cell is NaN. The mode says how a text cell reads: as pandas' `to_numeric(errors='coerce')` parses
// it, NaN when it does not parse; or as numpy's `astype(float)` reads it, which is Python's float(),
// with float()'s error for a text it refuses.
#include <Eigen/Core>

#include <cstddef>

#include "korva_free/table.hpp"

namespace korva_free::table {

enum class Coercion {
    lenient,  // an unparsable text is missing (NaN)
    strict,   // float(text); otherwise ValueError "could not convert string to float: " + repr(text)
};

double cell_number(const Column& column, std::size_t row, Coercion mode);
// Every cell of one column (a series' values, say), in row order.
Eigen::VectorXd column_numbers(const Column& column, Coercion mode);
// Every cell of a table, one matrix column per table column.
Eigen::MatrixXd table_numbers(const Table& X, Coercion mode);
// The same cells as a table of Real columns, with the names and row labels of X.
Table numeric_table(const Table& X, Coercion mode);

}  // namespace korva_free::table
