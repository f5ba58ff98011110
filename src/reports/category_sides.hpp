#pragma once
// The categories on the two sides of a split on a target-encoded column. A row goes left when its
// encoding is at or below the threshold, so each side's categories are read off every training row
// (not only the rows that reach the node) in their unencoded form.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free::reports {

struct CategorySides {
    std::vector<Value> at_or_below;  // distinct categories, ascending (numbers before texts)
    std::vector<Value> above;
};

// The distinct categories of `column` of `X_train_copy` over the rows whose encoded value in
// `X_encoded` is ≤ `threshold`, and over those where it is > `threshold`. A row whose encoded value
// is missing is on neither side; a missing category reads "NaN", as the training table stores it.
// ValueError when the two tables do not have the same rows or lack the column.
CategorySides category_sides(const Table& X_train_copy, const Eigen::MatrixXd& X_encoded, int column, double threshold);

enum class CategoryText {
    literal,  // as Python writes them in a set: 'red', "O'Brien", 3
    plain,    // as they read: red, 3
};

// One category alone, several as "{a, b}".
std::string category_set_text(const std::vector<Value>& categories, CategoryText text);

// The condition that a row is on `named_side`, stated by the smaller of the two sides (a tie names
// `named_side`): "col = a", "col in {a, b}", or by the other side "col ≠ c", "col not in {c, d}".
std::string categorical_condition(const std::string& name, const std::vector<Value>& named_side,
                                  const std::vector<Value>& other_side, CategoryText text);

}  // namespace korva_free::reports
