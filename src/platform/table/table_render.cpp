// Aligned text of tables and series, laid out as pandas 1.5 `to_string()` does with its default
// options: no truncation, no wrapping, widths counted in code points.
#include "korva_free/table.hpp"
#include "platform/table/number_text.hpp"
#include "platform/table/pandas_format.hpp"
#include "platform/text/text.hpp"

#include <map>

namespace korva_free {
namespace {

using table::max_width;
using table::pad_left;
using table::pad_right;

// pandas' sequence print of labels: "[a, b]", cut after 100 items with ", ...".
template <class Labels, class Text>
std::string label_list(const Labels& labels, Text text) {
    constexpr std::size_t max_items = 100;  // display.max_seq_items
    std::string body;
    for (std::size_t i = 0; i < labels.size() && i < max_items; ++i) body += (i ? ", " : "") + text(labels[i]);
    if (labels.size() > max_items) body += ", ...";
    return "[" + body + "]";
}

// Lines joined side by side: every block but the last padded to its width plus `space`.
std::string adjoin(std::size_t space, const std::vector<std::vector<std::string>>& blocks) {
    std::vector<std::size_t> widths;
    for (std::size_t b = 0; b < blocks.size(); ++b)
        widths.push_back(max_width(blocks[b]) + (b + 1 < blocks.size() ? space : 0));
    std::string out;
    const std::size_t n_lines = blocks.empty() ? 0 : blocks.front().size();
    for (std::size_t line = 0; line < n_lines; ++line) {
        if (line) out += '\n';
        for (std::size_t b = 0; b < blocks.size(); ++b) out += pad_right(blocks[b][line], widths[b]);
    }
    return out;
}

// Column headers: a numeric column's name gets a blank in front. pandas looks that up by name,
// so with repeated names the last column of a name decides for all of them.
std::vector<std::string> column_headers(const std::vector<Column>& columns) {
    std::map<std::string, bool> numeric_by_name;
    for (const Column& c : columns) numeric_by_name[c.name()] = c.is_numeric();
    std::vector<std::string> headers;
    for (const Column& c : columns) {
        const std::string name = table::escape_text(c.name());
        headers.push_back(numeric_by_name[c.name()] ? " " + name : name);
    }
    return headers;
}

}  // namespace

std::string Table::to_string(const TableTextOptions& options) const {
    if (columns_.empty() || n_rows() == 0)
        return "Empty DataFrame\nColumns: " + label_list(columns_, [](const Column& c) { return c.name(); }) +
               "\nIndex: " + label_list(index_, [](const RowLabel& l) { return korva_free::to_string(l); });
    for (const Column& c : columns_) check_length(c);
    std::vector<std::vector<std::string>> blocks;
    if (options.index) {
        std::vector<std::string> index_block;
        if (options.header) index_block.emplace_back();
        for (std::string& label : table::format_index(index_)) index_block.push_back(std::move(label));
        blocks.push_back(std::move(index_block));
    }
    const std::vector<std::string> headers = column_headers(columns_);
    for (std::size_t j = 0; j < columns_.size(); ++j) {
        std::vector<std::string> cells = table::format_cells(columns_[j], options.index);
        const std::size_t header_width = options.header ? text::code_point_count(headers[j]) : 0;
        const std::size_t width = std::max(max_width(cells), header_width);
        std::vector<std::string> block;
        if (options.header) block.push_back(pad_left(headers[j], width));
        for (const std::string& cell : cells) block.push_back(pad_left(cell, width));
        blocks.push_back(std::move(block));
    }
    return adjoin(1, blocks);
}

std::string Series::to_string() const {
    if (size() == 0) return "Series([], )";
    return adjoin(3, {table::format_index(index_), table::format_cells(values_)});
}

}  // namespace korva_free
