/*
 * Gives a row label, an integer or a text, its text form, and builds the labels 0 to n-1 used when
 * no index is given.
 */
#include "korva_free/table.hpp"

namespace korva_free {

std::string to_string(const RowLabel& label) {
    if (const auto* i = std::get_if<std::int64_t>(&label)) return std::to_string(*i);
    return std::get<std::string>(label);
}

std::vector<RowLabel> default_index(std::size_t n) {
    std::vector<RowLabel> index;
    index.reserve(n);
    for (std::size_t i = 0; i < n; ++i) index.emplace_back(static_cast<std::int64_t>(i));
    return index;
}

}  // namespace korva_free
