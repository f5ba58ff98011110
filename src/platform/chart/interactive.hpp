#pragma once
// Interactive figures as plotly-schema JSON: a list of traces and a layout. Nothing is written to
// disk: a figure is shown through the front end's figure hook, or handed back to the caller when a
// web-application framework hosts the process. Named templates are embedded as objects, so the JSON
// stands on its own in any plotly.js viewer.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace korva_free::chart {

class InteractiveFigure {
public:
    InteractiveFigure() = default;  // an empty figure: no traces, an empty layout

    // A rows × cols grid of cells; `types[r][c]` is "xy", "domain" (pies) or "polar". Cells share the
    // paper with 0.2 / cols horizontal and 0.3 / rows vertical spacing; each title becomes an
    // annotation centred above its cell. Throws ValueError for a bad grid.
    static InteractiveFigure make_subplots(int rows, int cols, const std::vector<std::vector<std::string>>& types,
                                           const std::vector<std::string>& subplot_titles = {});

    // Appends a trace; with a cell (1-based row and column) it is placed in that cell.
    void add_trace(nlohmann::json trace, std::optional<int> row = std::nullopt, std::optional<int> col = std::nullopt);
    // Merges `patch` into the layout: objects key by key, anything else replaces. A template given by
    // name ("plotly_white") is embedded as its object; an unknown name throws ValueError.
    void update_layout(const nlohmann::json& patch);
    void add_annotation(nlohmann::json annotation);

    const nlohmann::json& data() const { return data_; }
    const nlohmann::json& layout() const { return layout_; }
    nlohmann::json to_json() const;  // {"data": [...], "layout": {...}}
    std::string dump() const;        // to_json() as compact text, invalid UTF-8 bytes as U+FFFD

private:
    struct Cell {
        std::string type;
        double x0, x1, y0, y1;  // paper domain
        int index;              // 1-based subplot number of its kind
    };
    nlohmann::json data_ = nlohmann::json::array();
    nlohmann::json layout_ = nlohmann::json::object();
    int rows_ = 0, cols_ = 0;
    std::vector<Cell> cells_;
};

// The "plotly_white" template: white paper and plot, light grid lines, dark blue-grey text.
nlohmann::json plotly_white_template();

// Shows the figure through the front end and returns nothing, or returns it unshown when a
// web-application framework is loaded.
std::optional<InteractiveFigure> show_or_return(InteractiveFigure figure);

}  // namespace korva_free::chart
