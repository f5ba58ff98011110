#pragma once
// The radar chart of two profiles' scaled values (expected within 0..1), one axis per feature around
// the circle from twelve o'clock clockwise, profile 1 in blue and profile 2 in yellow. Static: always
// saved as "Radar_chart_<stem>.png" at 400 dpi, shown on request. Interactive: never written to disk.
#include <optional>
#include <string>
#include <vector>

#include "platform/chart/interactive.hpp"

namespace korva_free::explain {

struct RadarOptions {
    std::optional<std::string> filename{};
    bool plot = true;
};

void plot_radar(const std::vector<std::string>& features, const std::vector<double>& values1,
                const std::vector<double>& values2, double explained_diff, const std::string& title, int p_root,
                const RadarOptions& options = {});

struct RadarPlotlyOptions {
    std::optional<std::string> filename{};  // accepted and not used: the interactive radar writes no file
};

std::optional<chart::InteractiveFigure> plot_radar_plotly(const std::vector<std::string>& features,
                                                          const std::vector<double>& values1,
                                                          const std::vector<double>& values2, double explained_diff,
                                                          const std::string& title, int p_root,
                                                          const RadarPlotlyOptions& options = {});

}  // namespace korva_free::explain
