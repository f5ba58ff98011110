/*
 * Turns table cells into doubles through cell_number, on which the column, matrix and table
 * conversions are all built, so a mode means the same in each of them. The first text refused in
 * strict mode ends the whole conversion with an exception.
 */
#include "platform/table/numeric_coercion.hpp"

#include <string>
#include <variant>
#include <vector>

#include "korva_free/errors.hpp"
#include "platform/table/python_float.hpp"
#include "platform/text/python_str.hpp"

namespace korva_free::table {

double cell_number(const Column& column, std::size_t row, Coercion mode) {
    if (mode == Coercion::strict && column.kind() == Column::Kind::Text) {
        if (const auto* text = std::get_if<std::string>(&column.cells().at(row))) {
            const auto parsed = parse_python_float(*text);
            if (!parsed) throw ValueError("could not convert string to float: " + text::python_repr(*text));
            return *parsed;
        }
    }
    // In strict mode, too, the cells of a Text column that are not strings arrive here, so a
    // missing one gives NaN instead of an error.
    return column.number(row);
}

Eigen::VectorXd column_numbers(const Column& column, Coercion mode) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(column.size()));
    for (std::size_t r = 0; r < column.size(); ++r) out[static_cast<Eigen::Index>(r)] = cell_number(column, r, mode);
    return out;
}

Eigen::MatrixXd table_numbers(const Table& X, Coercion mode) {
    Eigen::MatrixXd out(static_cast<Eigen::Index>(X.n_rows()), static_cast<Eigen::Index>(X.n_cols()));
    for (std::size_t j = 0; j < X.n_cols(); ++j)
        for (std::size_t r = 0; r < X.n_rows(); ++r)
            out(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(j)) = cell_number(X.column(j), r, mode);
    return out;
}

// Integer columns become Real as well, which may round whole numbers beyond 2^53.
Table numeric_table(const Table& X, Coercion mode) {
    std::vector<Column> columns;
    columns.reserve(X.n_cols());
    for (const Column& column : X.columns()) columns.push_back(Column::real(column.name(), column_numbers(column, mode)));
    return Table(std::move(columns), X.index());
}

}  // namespace korva_free::table
