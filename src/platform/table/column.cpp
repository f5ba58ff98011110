/*
 * Holds a named column as whole numbers, reals or mixed text cells, each factory filling the one
 * storage that its kind names. Readers switch on that kind: number and text convert one
 * bounds-checked row, while is_missing and same_values go through a tagged cell value, so that
 * columns of different kinds can be compared. Text stays unparsed until a number is asked for, and
 * to_numeric puts the parsed form into a new column.
 */
#include "korva_free/errors.hpp"
#include "korva_free/table.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/table/number_text.hpp"
#include "platform/table/numeric_coercion.hpp"

#include <cmath>
#include <limits>

namespace korva_free {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN stands both for a cell that holds neither a number nor a string and for a string that does
// not parse; the result does not tell them apart.
double text_cell_number(const TextCell& cell) {
    if (const auto* d = std::get_if<double>(&cell)) return *d;
    if (const auto* s = std::get_if<std::string>(&cell)) {
        const auto parsed = table::parse_number(*s);
        return parsed ? parsed->value : kNaN;
    }
    return kNaN;
}

// One cell as a comparable value: missing, a whole number, a real, or a text.
struct CellValue {
    // Says which of the members below is meaningful; the others keep their defaults, and text is
    // null unless the kind is Text.
    enum class Kind { Missing, Integer, Real, Text } kind;
    std::int64_t integer = 0;
    double real = 0.0;
    // Points into the column's own cell, so it is valid only while that column lives unchanged.
    const std::string* text = nullptr;
};

// Does no bounds check on the row, so callers check it first. Strings are not parsed here: "12"
// stays Text rather than becoming a number.
CellValue cell_value(const Column& c, std::size_t row) {
    switch (c.kind()) {
        case Column::Kind::Integer: return {CellValue::Kind::Integer, c.integers()[row]};
        case Column::Kind::Real: {
            const double v = c.reals()[row];
            if (std::isnan(v)) return {CellValue::Kind::Missing};
            return {CellValue::Kind::Real, 0, v};
        }
        case Column::Kind::Text: break;
    }
    const TextCell& cell = c.cells()[row];
    if (const auto* d = std::get_if<double>(&cell)) {
        if (std::isnan(*d)) return {CellValue::Kind::Missing};
        return {CellValue::Kind::Real, 0, *d};
    }
    if (const auto* s = std::get_if<std::string>(&cell)) return {CellValue::Kind::Text, 0, 0.0, s};
    return {CellValue::Kind::Missing};
}

// Python's exact comparison of an int with a float (no rounding of the int).
bool integer_equals_real(std::int64_t i, double d) {
    constexpr double two63 = 9223372036854775808.0;
    // 2^63 is exact as a double while the largest int64 is not, so the half-open range keeps the
    // cast below defined; NaN fails it too. Comparing as integers matters beyond 2^53: 2^53 + 1
    // against the real 2^53 is unequal here, though converting the integer to double would round
    // it to a match.
    if (!(d >= -two63 && d < two63) || d != std::trunc(d)) return false;
    return static_cast<std::int64_t>(d) == i;
}

bool same_cell(const CellValue& a, const CellValue& b) {
    using K = CellValue::Kind;
    // Two missing cells are equal, unlike two NaN compared directly.
    if (a.kind == K::Missing || b.kind == K::Missing) return a.kind == b.kind;
    // A text never equals a number, so "1" differs from 1. The kinds are compared first because
    // the text pointer is null for a number.
    if (a.kind == K::Text || b.kind == K::Text) return a.kind == b.kind && *a.text == *b.text;
    if (a.kind == K::Integer && b.kind == K::Integer) return a.integer == b.integer;
    if (a.kind == K::Integer) return integer_equals_real(a.integer, b.real);
    if (b.kind == K::Integer) return integer_equals_real(b.integer, a.real);
    return a.real == b.real;
}

}  // namespace

Column Column::real(std::string name, std::vector<double> values) {
    Column c;
    c.name_ = std::move(name);
    c.kind_ = Kind::Real;
    c.reals_ = std::move(values);
    return c;
}

Column Column::real(std::string name, const Eigen::VectorXd& values) {
    return real(std::move(name), std::vector<double>(values.data(), values.data() + values.size()));
}

Column Column::integer(std::string name, std::vector<std::int64_t> values) {
    Column c;
    c.name_ = std::move(name);
    c.kind_ = Kind::Integer;
    c.integers_ = std::move(values);
    return c;
}

Column Column::text(std::string name, std::vector<TextCell> cells) {
    Column c;
    c.name_ = std::move(name);
    c.kind_ = Kind::Text;
    c.cells_ = std::move(cells);
    return c;
}

Column Column::text(std::string name, const std::vector<std::string>& cells) {
    return text(std::move(name), std::vector<TextCell>(cells.begin(), cells.end()));
}

std::size_t Column::size() const {
    switch (kind_) {
        case Kind::Real: return reals_.size();
        case Kind::Integer: return integers_.size();
        case Kind::Text: return cells_.size();
    }
    return 0;
}

// An empty column refuses every row, since 0 is already not below its size.
void Column::check_row(std::size_t row) const {
    if (row >= size())
        throw ValueError("row " + std::to_string(row) + " is out of range for column '" + name_ + "' of " +
                         std::to_string(size()) + " rows");
}

double Column::number(std::size_t row) const {
    check_row(row);
    switch (kind_) {
        case Kind::Real: return reals_[row];
        // Whole numbers beyond 2^53 in magnitude may be rounded by this conversion.
        case Kind::Integer: return static_cast<double>(integers_[row]);
        case Kind::Text: return text_cell_number(cells_[row]);
    }
    return kNaN;
}

// Looks at what is stored, not at whether it parses: the text "abc" is not missing, although
// number returns NaN for it.
bool Column::is_missing(std::size_t row) const {
    check_row(row);
    return cell_value(*this, row).kind == CellValue::Kind::Missing;
}

// A missing cell gives nullopt, which keeps it distinct from an empty string; strings come back
// unchanged.
std::optional<std::string> Column::text(std::size_t row) const {
    check_row(row);
    switch (kind_) {
        case Kind::Real:
            if (std::isnan(reals_[row])) return std::nullopt;
            return pyfmt::repr(reals_[row]);
        case Kind::Integer: return std::to_string(integers_[row]);
        case Kind::Text: break;
    }
    const TextCell& cell = cells_[row];
    if (const auto* s = std::get_if<std::string>(&cell)) return *s;
    if (const auto* d = std::get_if<double>(&cell)) {
        if (std::isnan(*d)) return std::nullopt;
        return pyfmt::repr(*d);
    }
    return std::nullopt;
}

Eigen::VectorXd Column::to_vector() const { return table::column_numbers(*this, table::Coercion::lenient); }

Column Column::to_numeric() const {
    if (kind_ != Kind::Text) return *this;
    // pandas keeps integers when every cell is an integer text within int64; anything else
    // (a real, a missing or unparsable cell, an integer beyond int64) makes the column real.
    std::vector<std::int64_t> ints;
    // Both vectors are filled together because the choice between them is settled only by the last
    // cell. For "1" and "2.5", ints holds just 1 and is dropped in favour of the reals 1.0 and
    // 2.5.
    std::vector<double> reals;
    ints.reserve(cells_.size());
    reals.reserve(cells_.size());
    bool all_integer = true;
    for (const TextCell& cell : cells_) {
        if (const auto* s = std::get_if<std::string>(&cell)) {
            const auto parsed = table::parse_number(*s);
            reals.push_back(parsed ? parsed->value : kNaN);
            if (parsed && parsed->integer)
                ints.push_back(*parsed->integer);
            else
                all_integer = false;
        } else {
            reals.push_back(text_cell_number(cell));
            all_integer = false;
        }
    }
    // A text column without cells also ends here, as an empty Integer column, because nothing
    // cleared the flag.
    if (all_integer) return integer(name_, std::move(ints));
    return real(name_, std::move(reals));
}

// Rows may repeat and come in any order: {2, 0, 2} gives three cells. They are all checked before
// anything is copied, which lets the loops below index directly, and the kind is kept even when no
// rows are asked for.
Column Column::take(const std::vector<std::size_t>& rows) const {
    for (const std::size_t r : rows) check_row(r);
    Column c;
    c.name_ = name_;
    c.kind_ = kind_;
    switch (kind_) {
        case Kind::Real:
            c.reals_.reserve(rows.size());
            for (const std::size_t r : rows) c.reals_.push_back(reals_[r]);
            break;
        case Kind::Integer:
            c.integers_.reserve(rows.size());
            for (const std::size_t r : rows) c.integers_.push_back(integers_[r]);
            break;
        case Kind::Text:
            c.cells_.reserve(rows.size());
            for (const std::size_t r : rows) c.cells_.push_back(cells_[r]);
            break;
    }
    return c;
}

// Names and kinds are left out of the comparison, so an Integer column of 1, 2 matches a Real one
// of 1.0, 2.0. Equal sizes are established first because cell_value does not check the row.
bool Column::same_values(const Column& other) const {
    if (size() != other.size()) return false;
    for (std::size_t r = 0; r < size(); ++r)
        if (!same_cell(cell_value(*this, r), cell_value(other, r))) return false;
    return true;
}

}  // namespace korva_free
