#pragma once
// The profile an explanation is about, as the caller gives it (a one-row table, a series or a vector
// of numbers), flattened into one value per predictor: numbers with NaN for missing, categories as
// their texts.
#include <Eigen/Core>

#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

// Every cell in row order (a table's rows one after another, as numpy flattens its values).
ValueList flatten_profile(const Table& x_original);
ValueList flatten_profile(const Series& x_original);
ValueList flatten_profile(const Eigen::VectorXd& x_original);

// One row of a table as the profile's values are held: numbers, texts, NaN for a missing cell.
ValueList row_values(const Table& table, std::size_t row);

// Whether a profile value is missing: None, or a NaN number.
bool is_missing(const Value& v);

// Whether two profile values are the same: two missing values are (NaN equals NaN), numbers compare
// by value and texts by their characters; a number never equals a text.
bool same_value(const Value& a, const Value& b);

// The profile as one series for prediction and encoding: a numeric series, or a text series holding
// numbers and categories side by side when any value is a text.
Series profile_series(const ValueList& x_array);

}  // namespace korva_free::explain
