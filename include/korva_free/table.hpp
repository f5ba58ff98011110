#pragma once
// Labelled tables. A `Table` holds named columns and a row index that every operation carries along;
// a `Series` is one column with its own index. Cells are numeric (NaN = missing) or text (categorical
// or unparsed input; an absent text is missing). Rows are samples.
//
// Every positional access checks its bounds and throws ValueError; nothing reads out of range.
#include <Eigen/Core>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace korva_free {

// A row label: pandas' default integer index, or a text label.
using RowLabel = std::variant<std::int64_t, std::string>;
std::string to_string(const RowLabel& label);
// The labels 0 … n−1.
std::vector<RowLabel> default_index(std::size_t n);

// One cell of a text column: a text, a number that came with the text, or missing.
using TextCell = std::variant<std::monostate, double, std::string>;

class Column {
public:
    enum class Kind { Real, Integer, Text };

    Column() = default;
    static Column real(std::string name, std::vector<double> values);
    static Column real(std::string name, const Eigen::VectorXd& values);
    static Column integer(std::string name, std::vector<std::int64_t> values);
    static Column text(std::string name, std::vector<TextCell> cells);
    static Column text(std::string name, const std::vector<std::string>& cells);

    const std::string& name() const { return name_; }
    void rename(std::string name) { name_ = std::move(name); }
    Kind kind() const { return kind_; }
    bool is_numeric() const { return kind_ != Kind::Text; }
    std::size_t size() const;

    // The numeric value of a row: NaN for a missing cell; a text cell is parsed as pandas'
    // `to_numeric(errors='coerce')` parses it (surrounding blanks allowed; "inf", "-Infinity" … in any
    // case but without blanks) and reads NaN when it does not parse.
    double number(std::size_t row) const;
    bool is_missing(std::size_t row) const;
    // The cell as text: numbers as Python's str of the value, nullopt for a missing cell.
    std::optional<std::string> text(std::size_t row) const;

    const std::vector<double>& reals() const { return reals_; }
    const std::vector<std::int64_t>& integers() const { return integers_; }
    const std::vector<TextCell>& cells() const { return cells_; }

    Eigen::VectorXd to_vector() const;  // number(row) for every row
    // Numeric columns unchanged. A text column becomes, as pandas' `to_numeric(errors='coerce')`
    // decides: an Integer column when every cell is an integer text within int64 (an empty column
    // too), otherwise a Real column of number(row).
    Column to_numeric() const;
    Column take(const std::vector<std::size_t>& rows) const;

    // Equal in every row: missing equals missing, numbers compare by value (Integer 1 equals Real 1.0),
    // texts by their characters; a number never equals a text. Names are not compared.
    bool same_values(const Column& other) const;

private:
    void check_row(std::size_t row) const;

    std::string name_;
    Kind kind_ = Kind::Real;
    std::vector<double> reals_;
    std::vector<std::int64_t> integers_;
    std::vector<TextCell> cells_;
};

class Series {
public:
    Series() = default;
    // The series is named after the column; the index defaults to 0 … n−1.
    explicit Series(Column values, std::vector<RowLabel> index = {});
    // A Real series of `values`.
    explicit Series(std::vector<double> values, std::optional<std::string> name = std::nullopt,
                    std::vector<RowLabel> index = {});
    static Series from_vector(const Eigen::VectorXd& values, std::optional<std::string> name = std::nullopt);

    const std::optional<std::string>& name() const { return name_; }
    void rename(std::optional<std::string> name);
    const Column& values() const { return values_; }
    const std::vector<RowLabel>& index() const { return index_; }
    std::size_t size() const { return values_.size(); }
    Eigen::VectorXd to_vector() const { return values_.to_vector(); }

    Series take_rows(const std::vector<std::size_t>& rows) const;  // keeps the rows' labels
    Series to_numeric() const;

    // Aligned text as pandas 1.5 `Series.to_string()` lays it out (widths in code points).
    std::string to_string() const;

private:
    Column values_;
    std::optional<std::string> name_;
    std::vector<RowLabel> index_;
};

// What a table's text shows besides its cells, as pandas' `to_string(header=..., index=...)`.
struct TableTextOptions {
    bool header = true;  // the line of column names
    bool index = true;   // the row labels; without them the cells lose the blank kept for a sign
};

class Table {
public:
    Table() = default;
    // All columns must have one length; the index defaults to 0 … n−1. Throws ValueError otherwise.
    explicit Table(std::vector<Column> columns, std::vector<RowLabel> index = {});
    // A numeric table from a matrix; names default to "0", "1", ….
    static Table from_matrix(const Eigen::MatrixXd& values, std::vector<std::string> names = {},
                             std::vector<RowLabel> index = {});

    std::size_t n_rows() const { return index_.size(); }
    std::size_t n_cols() const { return columns_.size(); }
    std::vector<std::string> names() const;
    const std::vector<RowLabel>& index() const { return index_; }
    const std::vector<Column>& columns() const { return columns_; }
    void set_index(std::vector<RowLabel> index);
    void reset_index() { index_ = default_index(n_rows()); }

    const Column& column(std::size_t position) const;
    const Column& column(const std::string& name) const;  // the first column of that name
    std::optional<std::size_t> position(const std::string& name) const;
    // A whole column may be replaced through this reference, but only by one of the same length.
    Column& column_mut(std::size_t position);
    void set_column(std::size_t position, Column column);
    void add_column(Column column);

    Table select(const std::vector<std::size_t>& positions) const;
    // Selection by label, as pandas' `df[names]`: each name brings every column of that name, in
    // column order, so a repeated name yields all its columns.
    Table select(const std::vector<std::string>& names) const;
    Table take_rows(const std::vector<std::size_t>& rows) const;  // keeps the rows' labels
    Series series(std::size_t position) const;

    Eigen::MatrixXd to_matrix() const;  // number(row) of every column
    Table to_numeric() const;           // every text column coerced, unparsable cells missing
    // Positions of the columns that equal an earlier column in every row (missing equals missing,
    // numbers compare by value), in column order.
    std::vector<std::size_t> duplicate_columns() const;
    // The columns of `left` then those of `right`, rows aligned by position; the index is left's.
    static Table concat_columns(const Table& left, const Table& right);

    // Aligned text as pandas 1.5 `DataFrame.to_string()` lays it out (widths in code points).
    std::string to_string() const { return to_string(TableTextOptions{}); }
    std::string to_string(const TableTextOptions& options) const;

private:
    void check_length(const Column& column) const;

    std::vector<Column> columns_;
    std::vector<RowLabel> index_;
};

}  // namespace korva_free
