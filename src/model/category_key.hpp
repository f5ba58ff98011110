#pragma once
// The one text under which a categorical value is learned and looked up. Training tables and query
// rows reach the encoder in different shapes (text cells, integer columns, floating matrices), so the
// key must not depend on the shape: an integral number is keyed by its integer digits (3 and 3.0 are
// one category) and every missing entry by "NaN", the text the training driver gives missing values.
#include <cstddef>
#include <string>

#include "korva_free/table.hpp"

namespace korva_free::model {

inline constexpr const char* missing_category = "NaN";

// NaN -> "NaN"; an integral value within int64 -> its digits ("-0.0" -> "0"); otherwise Python's repr.
std::string category_key(double value);
// A cell of a column: texts unchanged, numbers as above, a missing cell "NaN".
std::string category_key(const Column& column, std::size_t row);

}  // namespace korva_free::model
