/*
 * Recovers the original categories on each side of a threshold and words the split as a condition.
 * Each encoded value is paired with the raw cell at the same row and column, so the two tables
 * must keep the same row order; only their sizes are checked. The two sorted lists from
 * category_sides are the form that categorical_condition expects, and it renders the shorter one
 * through category_set_text.
 */
#include "reports/category_sides.hpp"

#include <algorithm>
#include <cmath>

#include "korva_free/errors.hpp"
#include "model/category_key.hpp"
#include "platform/text/python_str.hpp"

namespace korva_free::reports {
namespace {

// A cell as the category it stands for: a text, an integer or a real; every missing cell is the one
// category "NaN".
Value category_value(const Column& column, std::size_t row) {
    // Missing cells are handled before any typed read. A NaN kept as a number would break the
    // ordering in category_less and, being unequal to itself, would not merge with other missing
    // cells.
    if (column.is_missing(row)) return Value(model::missing_category);
    switch (column.kind()) {
        case Column::Kind::Integer:
            return Value(column.integers()[row]);
        case Column::Kind::Real:
            return Value(column.reals()[row]);
        case Column::Kind::Text:
            break;
    }
    // A text column can also hold numbers; those stay numeric, so they sort and print as numbers.
    const TextCell& cell = column.cells()[row];
    if (const auto* number = std::get_if<double>(&cell)) return Value(*number);
    return Value(std::get<std::string>(cell));
}

// Numbers by value before texts in code-point (byte) order.
bool category_less(const Value& a, const Value& b) {
    // Mixed kinds are decided first, so 10 comes before the text "2", while 2 comes before 10 by
    // value.
    if (a.is_number() != b.is_number()) return a.is_number();
    if (a.is_number()) return a.as_double() < b.as_double();
    return a.str() < b.str();
}

void sort_distinct(std::vector<Value>& values) {
    // std::unique drops only adjacent repeats, so sorting must come first: b, 3, a, 3 becomes 3,
    // a, b.
    std::stable_sort(values.begin(), values.end(), category_less);
    values.erase(std::unique(values.begin(), values.end()), values.end());
}

// The literal form is Python's: repr of a text (single quotes unless it holds one), numbers plain.
std::string category_text(const Value& category, CategoryText text) {
    // In the literal form the text "3" is quoted and the number 3 is not, which keeps the two
    // apart; the plain form shows both as 3.
    if (text == CategoryText::plain) return category.str();
    return category.is_text() ? text::python_repr(category.as_text()) : category.repr();
}

}  // namespace

CategorySides category_sides(const Table& X_train_copy, const Eigen::MatrixXd& X_encoded, int column,
                             double threshold) {
    if (static_cast<Eigen::Index>(X_train_copy.n_rows()) != X_encoded.rows())
        throw ValueError("the encoded training predictors have " + std::to_string(X_encoded.rows()) +
                         " rows but the stored ones " + std::to_string(X_train_copy.n_rows()));
    // The index is used on both tables, so it must fit both. The negative test comes before the
    // cast to an unsigned type, which would turn -1 into a huge index.
    if (column < 0 || column >= X_encoded.cols() || static_cast<std::size_t>(column) >= X_train_copy.n_cols())
        throw ValueError("the training predictors have no column " + std::to_string(column));
    const Column& categories = X_train_copy.column(static_cast<std::size_t>(column));
    CategorySides sides;
    for (Eigen::Index r = 0; r < X_encoded.rows(); ++r) {
        const double encoded = X_encoded(r, column);
        // NaN <= threshold is false, so without this skip the row would be counted as above.
        if (std::isnan(encoded)) continue;
        // An encoding equal to the threshold belongs to at_or_below. The side is chosen per row,
        // so a category whose encoding differs between rows can appear in both lists.
        auto& side = encoded <= threshold ? sides.at_or_below : sides.above;
        side.push_back(category_value(categories, static_cast<std::size_t>(r)));
    }
    sort_distinct(sides.at_or_below);
    sort_distinct(sides.above);
    return sides;
}

std::string category_set_text(const std::vector<Value>& categories, CategoryText text) {
    // A single category is written without braces, while an empty list gives "{}".
    if (categories.size() == 1) return category_text(categories.front(), text);
    std::string out = "{";
    for (std::size_t i = 0; i < categories.size(); ++i) {
        if (i > 0) out += ", ";
        out += category_text(categories[i], text);
    }
    return out + "}";
}

std::string categorical_condition(const std::string& name, const std::vector<Value>& named_side,
                                  const std::vector<Value>& other_side, CategoryText text) {
    // With a, b, c on the named side and d on the other, the result is "col ≠ d"; with two on each
    // side it is "col in {a, b}". The relation depends on the size of the list shown, to match how
    // category_set_text writes it.
    const bool name_this_side = named_side.size() <= other_side.size();
    const std::vector<Value>& shown = name_this_side ? named_side : other_side;
    const char* relation = shown.size() == 1 ? (name_this_side ? " = " : " ≠ ") : (name_this_side ? " in " : " not in ");
    return name + relation + category_set_text(shown, text);
}

}  // namespace korva_free::reports
