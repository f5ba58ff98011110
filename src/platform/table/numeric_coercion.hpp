#pragma once
// The one reading of table cells as 64-bit floats. Numeric cells are taken as they are and a missing
// cell is NaN; a text cell is parsed as pandas' `to_numeric` parses it. The mode says what becomes of
// a text that does not parse: NaN (as `to_numeric(errors='coerce')`), or an error that names it (as
// numpy's `astype(float)`).
#include <Eigen/Core>

#include <cstddef>

#include "korva_free/table.hpp"

namespace korva_free::table {

enum class Coercion {
    lenient,  // an unparsable text is missing (NaN)
    strict,   // an unparsable text raises ValueError "could not convert string to float: '<text>'"
};

double cell_number(const Column& column, std::size_t row, Coercion mode);
// Every cell of one column (a series' values, say), in row order.
Eigen::VectorXd column_numbers(const Column& column, Coercion mode);
// Every cell of a table, one matrix column per table column.
Eigen::MatrixXd table_numbers(const Table& X, Coercion mode);
// The same cells as a table of Real columns, with the names and row labels of X.
Table numeric_table(const Table& X, Coercion mode);

}  // namespace korva_free::table
