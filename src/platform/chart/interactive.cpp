/*
 * Assembles plotly figures as two JSON values, a trace list and a layout object. make_subplots
 * divides the paper into cells and writes their axes into the layout; add_trace then looks up a
 * cell to tie a trace to those axes, so the grid must exist before a trace names a cell. Layout
 * patches merge into the same object that holds the axes and title annotations. The JSON is turned
 * to text only when the figure is dumped or shown.
 */
#include "platform/chart/interactive.hpp"

#include "korva_free/errors.hpp"
#include "platform/frontend/frontend.hpp"

namespace korva_free::chart {
namespace {

using nlohmann::json;

// Recurses only where both sides hold an object: patching {"font": {"size": 12}} with {"font":
// {"color": "red"}} keeps the size. Arrays are replaced whole, and a null is stored as a value
// rather than removing the key.
void merge_into(json& target, const json& patch) {
    if (!patch.is_object() || !target.is_object()) {
        target = patch;
        return;
    }
    for (const auto& [key, value] : patch.items()) {
        if (value.is_object() && target.contains(key) && target[key].is_object()) merge_into(target[key], value);
        else target[key] = value;
    }
}

json expand_template(const json& value) {
    if (!value.is_string()) return value;
    if (value.get<std::string>() == "plotly_white") return plotly_white_template();
    throw ValueError("unknown figure template '" + value.get<std::string>() + "'");
}

// Plotly leaves the number off the first subplot of a kind: "xaxis", then "xaxis2".
std::string suffix(int index) { return index == 1 ? std::string() : std::to_string(index); }

}  // namespace

InteractiveFigure InteractiveFigure::make_subplots(int rows, int cols, const std::vector<std::vector<std::string>>& types,
                                                   const std::vector<std::string>& subplot_titles) {
    if (rows < 1 || cols < 1) throw ValueError("The 'rows' and 'cols' arguments must be positive integers");
    if (types.size() != static_cast<std::size_t>(rows))
        throw ValueError("The 'specs' argument must have one list per row");
    InteractiveFigure fig;
    fig.rows_ = rows;
    fig.cols_ = cols;
    // Two columns give a gap of 0.1 and a width of 0.45, so the cells span 0 to 0.45 and 0.55 to
    // 1.
    const double hs = 0.2 / cols, vs = 0.3 / rows;
    const double w = (1.0 - hs * (cols - 1)) / cols, h = (1.0 - vs * (rows - 1)) / rows;
    // Each kind is numbered on its own, so a polar cell after two xy cells is still "polar".
    // Domain cells have no layout entry and keep index 0.
    int xy = 0, polar = 0;
    for (int r = 0; r < rows; ++r) {
        if (types[static_cast<std::size_t>(r)].size() != static_cast<std::size_t>(cols))
            throw ValueError("The 'specs' argument must have one entry per column");
        for (int c = 0; c < cols; ++c) {
            const std::string& type = types[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            // Paper y grows upwards while rows count downwards, so row 0 has its top at 1.0 and
            // later rows are subtracted from there.
            Cell cell{type, c * (w + hs), c * (w + hs) + w, 1.0 - r * (h + vs) - h, 1.0 - r * (h + vs), 0};
            if (type == "xy") {
                cell.index = ++xy;
                fig.layout_["xaxis" + suffix(cell.index)] = {{"anchor", "y" + suffix(cell.index)},
                                                             {"domain", {cell.x0, cell.x1}}};
                fig.layout_["yaxis" + suffix(cell.index)] = {{"anchor", "x" + suffix(cell.index)},
                                                             {"domain", {cell.y0, cell.y1}}};
            } else if (type == "polar") {
                cell.index = ++polar;
                fig.layout_["polar" + suffix(cell.index)] = {{"domain", {{"x", {cell.x0, cell.x1}}, {"y", {cell.y0, cell.y1}}}}};
            } else if (type != "domain") {
                throw ValueError("subplot type must be one of xy, domain, polar; got '" + type + "'");
            }
            fig.cells_.push_back(cell);
        }
    }
    // Titles go to cells row by row, whatever their kind; surplus titles are ignored and cells
    // beyond the list get none.
    for (std::size_t i = 0; i < subplot_titles.size() && i < fig.cells_.size(); ++i) {
        const Cell& cell = fig.cells_[i];
        fig.add_annotation({{"font", {{"size", 16}}}, {"showarrow", false}, {"text", subplot_titles[i]},
                            {"x", (cell.x0 + cell.x1) / 2.0}, {"xanchor", "center"}, {"xref", "paper"},
                            {"y", cell.y1}, {"yanchor", "bottom"}, {"yref", "paper"}});
    }
    return fig;
}

void InteractiveFigure::add_trace(json trace, std::optional<int> row, std::optional<int> col) {
    if (row.has_value() != col.has_value()) throw ValueError("row and col must be given together");
    if (row) {
        // An empty figure has zero rows and columns, so it refuses any cell and takes only traces
        // without one.
        if (*row < 1 || *row > rows_ || *col < 1 || *col > cols_)
            throw ValueError("the figure has no subplot at row " + std::to_string(*row) + ", column " +
                             std::to_string(*col));
        // Cells are stored row by row: with three columns, row 2, column 1 is index 3.
        const Cell& cell = cells_[static_cast<std::size_t>((*row - 1) * cols_ + (*col - 1))];
        // A domain trace carries its own rectangle, whereas the other kinds name axes or a polar
        // subplot that the layout defines.
        if (cell.type == "domain") {
            trace["domain"] = {{"x", {cell.x0, cell.x1}}, {"y", {cell.y0, cell.y1}}};
        } else if (cell.type == "polar") {
            trace["subplot"] = "polar" + suffix(cell.index);
        } else {
            trace["xaxis"] = "x" + suffix(cell.index);
            trace["yaxis"] = "y" + suffix(cell.index);
        }
    }
    data_.push_back(std::move(trace));
}

void InteractiveFigure::update_layout(const json& patch) {
    json expanded = patch;
    // Expanded in a copy before the merge, so an unknown template name throws with the layout
    // unchanged.
    if (expanded.is_object() && expanded.contains("template")) expanded["template"] = expand_template(expanded["template"]);
    merge_into(layout_, expanded);
}

void InteractiveFigure::add_annotation(json annotation) {
    // Appends to the array that also holds the subplot titles; a layout patch with its own
    // "annotations" array replaces them all.
    if (!layout_.contains("annotations")) layout_["annotations"] = json::array();
    layout_["annotations"].push_back(std::move(annotation));
}

json InteractiveFigure::to_json() const { return {{"data", data_}, {"layout", layout_}}; }

// A name that is not valid UTF-8 (a Latin-1 column name, say) shows U+FFFD for each bad byte rather
// than failing the report; valid text is written unchanged.
std::string InteractiveFigure::dump() const {
    // Indent -1 writes everything on one line, and false leaves non-ASCII characters as UTF-8
    // instead of escaping them.
    return to_json().dump(-1, ' ', false, json::error_handler_t::replace);
}

// The figure is turned to text only on the path that shows it; a hosted caller gets the object
// back and must display it itself.
std::optional<InteractiveFigure> show_or_return(InteractiveFigure figure) {
    if (frontend::web_app_loaded()) return figure;
    frontend::show_figure(figure.dump());
    return std::nullopt;
}

}  // namespace korva_free::chart
