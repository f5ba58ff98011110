/*
 * Keeps equally long columns together with one label per row, and derives new tables, series and
 * matrices from them. The constructor and the setters refuse a length that differs from the row
 * count. Selecting, joining and numeric reading work on copies; several of them fill a blank
 * table's members directly, without the constructor's checks, and so must keep columns and index
 * in step themselves. column_mut hands out a column without a later length check, which is why
 * to_matrix checks again.
 */
#include "korva_free/errors.hpp"
#include "korva_free/table.hpp"
#include "platform/table/numeric_coercion.hpp"

namespace korva_free {
namespace {

std::string quoted(const std::string& name) { return "'" + name + "'"; }

}  // namespace

Table::Table(std::vector<Column> columns, std::vector<RowLabel> index)
    : columns_(std::move(columns)), index_(std::move(index)) {
    // Without columns the index alone sets the row count, so a table may have rows and no columns.
    const std::size_t n = columns_.empty() ? index_.size() : columns_.front().size();
    for (const Column& c : columns_)
        if (c.size() != n)
            throw ValueError("All columns must have the same length: column " + quoted(c.name()) + " has " +
                             std::to_string(c.size()) + " rows, expected " + std::to_string(n));
    // Must come before the length check: an empty index stands for default labels and would
    // otherwise fail for a table with rows.
    if (index_.empty()) index_ = default_index(n);
    if (index_.size() != n)
        throw ValueError("Length of index (" + std::to_string(index_.size()) + ") does not match the " +
                         std::to_string(n) + " rows of the columns");
}

Table Table::from_matrix(const Eigen::MatrixXd& values, std::vector<std::string> names,
                         std::vector<RowLabel> index) {
    const auto p = static_cast<std::size_t>(values.cols());
    // No names means the positions serve as names: a matrix of three columns gets "0", "1" and
    // "2".
    if (names.empty())
        for (std::size_t j = 0; j < p; ++j) names.push_back(std::to_string(j));
    if (names.size() != p)
        throw ValueError("Got " + std::to_string(names.size()) + " column names for a matrix of " +
                         std::to_string(p) + " columns");
    std::vector<Column> columns;
    columns.reserve(p);
    for (std::size_t j = 0; j < p; ++j)
        columns.push_back(Column::real(std::move(names[j]), Eigen::VectorXd(values.col(static_cast<Eigen::Index>(j)))));
    // With no columns the constructor can learn the row count only from the index. A matrix of 5
    // rows and 0 columns keeps its rows through the labels 0 to 4 made here.
    if (p == 0 && index.empty()) index = default_index(static_cast<std::size_t>(values.rows()));
    return Table(std::move(columns), std::move(index));
}

std::vector<std::string> Table::names() const {
    std::vector<std::string> out;
    out.reserve(columns_.size());
    for (const Column& c : columns_) out.push_back(c.name());
    return out;
}

// Unlike in the constructor, an empty index does not ask for default labels: it throws unless the
// table has no rows.
void Table::set_index(std::vector<RowLabel> index) {
    if (index.size() != n_rows())
        throw ValueError("Length mismatch: the table has " + std::to_string(n_rows()) +
                         " rows, new index has " + std::to_string(index.size()) + " labels");
    index_ = std::move(index);
}

const Column& Table::column(std::size_t position) const {
    if (position >= columns_.size())
        throw ValueError("column position " + std::to_string(position) + " is out of range for a table of " +
                         std::to_string(columns_.size()) + " columns");
    return columns_[position];
}

const Column& Table::column(const std::string& name) const {
    const auto pos = position(name);
    if (!pos) throw ValueError("no column named " + quoted(name));
    return columns_[*pos];
}

// With repeated names the first column wins, and so it does for column(name); select by names
// takes all of them.
std::optional<std::size_t> Table::position(const std::string& name) const {
    for (std::size_t j = 0; j < columns_.size(); ++j)
        if (columns_[j].name() == name) return j;
    return std::nullopt;
}

// The reference points into the vector of columns, so a later add_column may invalidate it.
// Assigning through it skips the length check that set_column makes.
Column& Table::column_mut(std::size_t position) {
    column(position);  // bounds check
    return columns_[position];
}

void Table::check_length(const Column& column) const {
    if (column.size() != n_rows())
        throw ValueError("Length of column " + quoted(column.name()) + " (" + std::to_string(column.size()) +
                         ") does not match the table's " + std::to_string(n_rows()) + " rows");
}

void Table::set_column(std::size_t position, Column column) {
    this->column(position);  // bounds check
    check_length(column);
    columns_[position] = std::move(column);
}

void Table::add_column(Column column) {
    // A table with neither columns nor labels takes its row count from the first column added. If
    // it already has labels, even the first column must match them.
    if (columns_.empty() && index_.empty()) index_ = default_index(column.size());
    check_length(column);
    columns_.push_back(std::move(column));
}

// Columns come out in the order asked for, and a repeated position gives a repeated column. The
// index is copied whole, so an empty selection still has its rows.
Table Table::select(const std::vector<std::size_t>& positions) const {
    Table t;
    t.index_ = index_;
    t.columns_.reserve(positions.size());
    for (const std::size_t j : positions) t.columns_.push_back(column(j));
    return t;
}

// Each name brings every column that bears it, in table order: with columns a, b, a the request
// {a} selects positions 0 and 2.
Table Table::select(const std::vector<std::string>& names) const {
    std::vector<std::size_t> positions;
    for (const std::string& name : names) {
        const std::size_t before = positions.size();
        for (std::size_t j = 0; j < columns_.size(); ++j)
            if (columns_[j].name() == name) positions.push_back(j);
        // No growth since the search for this name began means that nothing matched.
        if (positions.size() == before) throw ValueError("no column named " + quoted(name));
    }
    return select(positions);
}

Table Table::take_rows(const std::vector<std::size_t>& rows) const {
    // Checked here and not left to the columns: a table without columns would never call take, and
    // index_[r] below does no check of its own.
    for (const std::size_t r : rows)
        if (r >= n_rows())
            throw ValueError("row position " + std::to_string(r) + " is out of range for a table of " +
                             std::to_string(n_rows()) + " rows");
    Table t;
    t.columns_.reserve(columns_.size());
    for (const Column& c : columns_) t.columns_.push_back(c.take(rows));
    t.index_.reserve(rows.size());
    for (const std::size_t r : rows) t.index_.push_back(index_[r]);
    return t;
}

// The series gets copies of the column and of the row labels, and takes the column's name as its
// own.
Series Table::series(std::size_t position) const { return Series(column(position), index_); }

Eigen::MatrixXd Table::to_matrix() const {
    for (const Column& c : columns_) check_length(c);  // a column replaced through column_mut must still fit
    return table::table_numbers(*this, table::Coercion::lenient);
}

Table Table::to_numeric() const {
    Table t = *this;
    for (Column& c : t.columns_) c = c.to_numeric();
    return t;
}

// Positions of the columns whose values repeat an earlier one; the first of each group is not
// reported. If columns 0, 2 and 3 hold the same values and column 1 others, kept ends as {0, 1}
// and the result is {2, 3}.
std::vector<std::size_t> Table::duplicate_columns() const {
    // Equality is transitive, so each column need only be compared with the earlier kept ones.
    std::vector<std::size_t> kept, duplicates;
    for (std::size_t j = 0; j < columns_.size(); ++j) {
        bool duplicate = false;
        for (const std::size_t k : kept)
            if (columns_[k].same_values(columns_[j])) {
                duplicate = true;
                break;
            }
        (duplicate ? duplicates : kept).push_back(j);
    }
    return duplicates;
}

// The result carries the left table's labels. The right table's labels are dropped without being
// compared, and names occurring on both sides stay as repeated names.
Table Table::concat_columns(const Table& left, const Table& right) {
    if (left.n_rows() != right.n_rows())
        throw ValueError("Cannot join tables side by side: " + std::to_string(left.n_rows()) + " rows and " +
                         std::to_string(right.n_rows()) + " rows");
    Table t = left;
    for (const Column& c : right.columns_) t.columns_.push_back(c);
    return t;
}

}  // namespace korva_free
