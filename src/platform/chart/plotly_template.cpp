// The "plotly_white" template: the look of the white plotly theme, as layout defaults and per-trace
// defaults.
#include "platform/chart/interactive.hpp"

namespace korva_free::chart {

// Returns the two members of a plotly template: `layout` with figure-wide defaults and `data` with
// defaults by trace type; settings made in the figure itself win over both. The brace depth
// carries meaning: nlohmann::json turns a list of string-first pairs into an object and other
// lists into arrays, so {{"x", 0.05}} is an object while {"x", 0.05} would be a two-element array.
nlohmann::json plotly_white_template() {
    using nlohmann::json;
    const json axis = {{"automargin", true}, {"gridcolor", "#EBF0F8"}, {"linecolor", "#EBF0F8"}, {"ticks", ""},
                       {"title", {{"standoff", 15}}}, {"zerolinecolor", "#EBF0F8"}, {"zerolinewidth", 2}};
    const json polar_axis = {{"gridcolor", "#EBF0F8"}, {"linecolor", "#EBF0F8"}, {"ticks", ""}};
    const json colorbar = {{"outlinewidth", 0}, {"ticks", ""}};
    // Both axes get a copy of the same defaults. colorway is the sequence plotly hands out in turn
    // to traces that set no colour.
    json layout = {
        {"annotationdefaults", {{"arrowcolor", "#2a3f5f"}, {"arrowhead", 0}, {"arrowwidth", 1}}},
        {"autotypenumbers", "strict"},
        {"coloraxis", {{"colorbar", colorbar}}},
        {"colorway", {"#636efa", "#EF553B", "#00cc96", "#ab63fa", "#FFA15A", "#19d3f3", "#FF6692", "#B6E880",
                      "#FF97FF", "#FECB52"}},
        {"font", {{"color", "#2a3f5f"}}},
        {"hoverlabel", {{"align", "left"}}},
        {"hovermode", "closest"},
        {"paper_bgcolor", "white"},
        {"plot_bgcolor", "white"},
        {"polar", {{"angularaxis", polar_axis}, {"bgcolor", "white"}, {"radialaxis", polar_axis}}},
        {"shapedefaults", {{"line", {{"color", "#2a3f5f"}}}}},
        {"title", {{"x", 0.05}}},
        {"xaxis", axis},
        {"yaxis", axis},
    };
    // Plotly expects an array for each trace type and cycles through it; json::array forces that
    // array even around one entry.
    json data = {
        {"bar", json::array({{{"error_x", {{"color", "#2a3f5f"}}}, {"error_y", {{"color", "#2a3f5f"}}},
                              {"marker", {{"line", {{"color", "white"}, {"width", 0.5}}}}}, {"type", "bar"}}})},
        {"heatmap", json::array({{{"colorbar", colorbar}, {"type", "heatmap"}}})},
        {"pie", json::array({{{"automargin", true}, {"type", "pie"}}})},
        {"scatter", json::array({{{"marker", {{"colorbar", colorbar}}}, {"type", "scatter"}}})},
        {"scatterpolar", json::array({{{"marker", {{"colorbar", colorbar}}}, {"type", "scatterpolar"}}})},
    };
    return {{"data", data}, {"layout", layout}};
}

}  // namespace korva_free::chart
