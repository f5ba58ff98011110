/*
 * Builds a series from a column, its row labels and an optional name, and derives new series by
 * picking rows or reading values as numbers. The column can only hold a text as its name, so a
 * missing name becomes an empty text there and name_ keeps the difference.
 */
#include "korva_free/errors.hpp"
#include "korva_free/table.hpp"

namespace korva_free {

Series::Series(Column values, std::vector<RowLabel> index)
    : values_(std::move(values)), name_(values_.name()), index_(std::move(index)) {
    // An empty index asks for the default labels, so it is not an error for a column that has
    // rows.
    if (index_.empty()) index_ = default_index(values_.size());
    if (index_.size() != values_.size())
        throw ValueError("Length of values (" + std::to_string(values_.size()) +
                         ") does not match length of index (" + std::to_string(index_.size()) + ")");
}

Series::Series(std::vector<double> values, std::optional<std::string> name, std::vector<RowLabel> index)
    : Series(Column::real(name.value_or(""), std::move(values)), std::move(index)) {
    // Replaces the name taken from the column, which would turn a missing name into an empty one.
    name_ = std::move(name);
}

Series Series::from_vector(const Eigen::VectorXd& values, std::optional<std::string> name) {
    Series s(Column::real(name.value_or(""), values));
    s.name_ = std::move(name);
    return s;
}

void Series::rename(std::optional<std::string> name) {
    values_.rename(name.value_or(""));
    name_ = std::move(name);
}

Series Series::take_rows(const std::vector<std::size_t>& rows) const {
    Series s;
    s.values_ = values_.take(rows);  // checks every position
    s.name_ = name_;
    s.index_.reserve(rows.size());
    // index_[r] is unchecked and relies on take() having run first.
    for (const std::size_t r : rows) s.index_.push_back(index_[r]);
    return s;
}

Series Series::to_numeric() const {
    Series s = *this;
    s.values_ = values_.to_numeric();
    return s;
}

}  // namespace korva_free
