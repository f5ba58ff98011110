/*
 * Draws two profiles on polar axes, either as a static figure or as an interactive one. Both
 * versions expect lists that are already scaled and in axis order, and both repeat the first point
 * at the end so that the outlines close. The static one computes its own angles in radians, saves
 * its file and then shows the figure if asked. The interactive one uses the feature names as
 * angular positions, leaves the spacing to Plotly and returns whatever `show_or_return` gives
 * back.
 */
#include "explain/charts/radar_chart.hpp"

#include <cmath>
#include <numbers>

#include "explain/charts/chart_text.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::explain {
namespace {

// Keeps the wording of both radars the same; they differ only in the prefix, empty for the static
// one and "Note: " for the interactive one.
std::string radar_footnote(int n, int p_root, double explained_diff, const char* prefix) {
    return coverage_footnote(n, p_root, explained_diff,
                             {.prefix = prefix, .over = "over ", .ending = "% of total scaled feature difference)"});
}

// Turns {a, b, c} into {a, b, c, a}. It works on its own copy, so the caller's list stays open.
template <class T>
std::vector<T> closed(std::vector<T> values) {
    // Calling front() on an empty vector is undefined, so an empty list is returned as it is.
    if (!values.empty()) values.push_back(values.front());
    return values;
}

// N angles evenly spaced from 0 (inclusive) to 2π (exclusive), as numpy's linspace without endpoint.
std::vector<double> axis_angles(std::size_t n) {
    // Four features give 0, π/2, π and 3π/2. For n = 0 the step is not finite, but the loop never
    // uses it and the result is empty.
    std::vector<double> angles;
    const double step = 2.0 * std::numbers::pi / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) angles.push_back(static_cast<double>(i) * step);
    return angles;
}

// Expects angles and values closed in the same way, so that their lengths match. The label is
// given to the line and not to the fill, which keeps the legend to one entry per profile.
void draw_profile(chart::Axes& ax, const std::vector<double>& angles, const std::vector<double>& values,
                  const char* label, const char* color, double fill_alpha) {
    ax.plot(angles, values, {.color = chart::Color(color), .linewidth = 1.0, .style = chart::LineStyle::solid,
                             .marker = chart::Marker::circle, .markersize = 4.0, .label = label});
    ax.fill(angles, values, {.color = chart::Color(color), .alpha = fill_alpha, .zorder = 2.0});
}

}  // namespace

void plot_radar(const std::vector<std::string>& features, const std::vector<double>& values1,
                const std::vector<double>& values2, double explained_diff, const std::string& title, int p_root,
                const RadarOptions& options) {
    const auto n = static_cast<int>(features.size());
    const std::vector<double> angles = axis_angles(features.size());
    chart::Figure fig = chart::Figure::polar(6.0, 6.0);
    chart::Axes& ax = fig.ax();
    // Zero at north together with direction -1 makes the angles run clockwise from the top: with
    // four features, the second axis points to three o'clock.
    ax.set_theta_zero_location("N");
    ax.polar.theta_direction = -1;
    ax.polar.rlabel_position = 90.0;
    ax.polar.frame_color = "lightgrey";
    // Fixed limits keep the radial scale the same from chart to chart, whatever the data, and
    // place the 100% ring on the outer edge.
    ax.y.limits = std::pair{0.0, 1.0};

    const std::vector<double> rings = {0.2, 0.4, 0.6, 0.8, 1.0};
    draw_profile(ax, closed(angles), closed(values1), "Profile 1", kProfile1Color, 0.3);
    draw_profile(ax, closed(angles), closed(values2), "Profile 2", kProfile2Color, 0.33);
    // The ticks take the open lists; closed ones would put the first feature's name twice at angle
    // 0.
    ax.set_xticks(angles, features, {.size = 11.0});
    // The axis's own radial labels are emptied because the percentages are written by hand below,
    // 2 degrees clockwise of the first axis so that they stand beside it: ring 0.2 reads "20%".
    ax.y.tick_labels = std::vector<std::string>{};
    for (double r : rings)
        ax.text(2.0 * std::numbers::pi / 180.0, r, pyfmt::format(r * 100.0, ".0f") + "%",
                {.size = 8.0, .color = "gray", .ha = chart::HAlign::center, .va = chart::VAlign::bottom});
    ax.set_title(title, {.size = 14.0, .weight = chart::FontWeight::bold}, 20.0);
    if (n < p_root)
        fig.text(0.5, 0.02, radar_footnote(n, p_root, explained_diff, ""),
                 {.size = 8.0, .color = "gray", .ha = chart::HAlign::center});
    ax.grid = {.visible = true, .color = "lightgrey", .alpha = 0.6};
    ax.legend = chart::LegendSpec{.loc = chart::LegendLoc::lower_right, .anchor = chart::Point{1.25, -0.05}};
    fig.tight_layout();
    chart::save_png(fig, chart::file_name("Radar_chart_", options.filename), {.dpi = 400.0, .bbox_tight = true});
    // The option controls showing alone; by this point the file has been written.
    if (options.plot) chart::show(fig);
}

std::optional<chart::InteractiveFigure> plot_radar_plotly(const std::vector<std::string>& features,
                                                          const std::vector<double>& values1,
                                                          const std::vector<double>& values2, double explained_diff,
                                                          const std::string& title, int p_root,
                                                          const RadarPlotlyOptions&) {
    const auto n = static_cast<int>(features.size());
    chart::InteractiveFigure fig;
    // Points to the caller's vectors without copying them, which holds because they outlive this
    // call.
    const std::pair<const std::vector<double>*, const char*> profiles[2] = {{&values1, kProfile1Color},
                                                                           {&values2, kProfile2Color}};
    // One trace per profile. Radii and names are both closed, so three features give four of each
    // and the pairs stay aligned.
    for (int k = 0; k < 2; ++k)
        fig.add_trace({{"type", "scatterpolar"},
                       {"r", closed(*profiles[k].first)},
                       {"theta", closed(features)},
                       {"fill", "toself"},
                       {"name", k == 0 ? "Profile 1" : "Profile 2"},
                       {"line", {{"color", profiles[k].second}}}});
    // No radial range is set, so Plotly derives it from the data, unlike the fixed 0 to 1 of the
    // static radar.
    fig.update_layout(
        {{"title",
          {{"text", title},
           {"x", 0.5},
           {"xanchor", "center"},
           {"font", {{"size", 20}, {"color", "black"}, {"family", "Arial"}, {"weight", "bold"}}}}},
         {"polar", {{"radialaxis", {{"visible", true}, {"showticklabels", false}}}}},
         {"showlegend", true},
         {"template", "plotly_white"},
         {"margin", {{"t", 100}, {"b", 80}, {"l", 50}, {"r", 50}}}});
    // In paper coordinates a y of -0.15 lies below the plotting area, in the bottom margin
    // reserved above.
    if (n < p_root)
        fig.add_annotation({{"text", radar_footnote(n, p_root, explained_diff, "Note: ")},
                            {"x", 0.5}, {"y", -0.15}, {"xref", "paper"}, {"yref", "paper"}, {"showarrow", false},
                            {"font", {{"size", 10}, {"color", "gray"}}}, {"align", "center"}});
    // The figure is moved from here, so anything to be added to it must come before this line.
    return chart::show_or_return(std::move(fig));
}

}  // namespace korva_free::explain
