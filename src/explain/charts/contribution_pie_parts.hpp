#pragma once
// The pieces the single and the paired contribution pies share: one static pie drawn on an axes,
// and one interactive pie trace.
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/chart/axes.hpp"

namespace korva_free::explain {

// Draws the contribution pie of `contributions` on `axes`: slices of |v| / Σ|v| labelled with
// `features` and their percentages, from twelve o'clock clockwise, labels at `label_size` and
// percentages at 0.9 × that. When every contribution is zero it draws no pie and says so instead.
void draw_contribution_pie(chart::Axes& axes, const std::vector<std::string>& features,
                           const std::vector<double>& contributions, const std::vector<std::string>& colors,
                           double label_size);

// The labels of an interactive pie: the features, or "feature (value)" for each pair of feature and
// value text (pairing stops at the shorter list).
std::vector<std::string> pie_labels(const std::vector<std::string>& features,
                                    const std::optional<std::vector<std::string>>& values);

struct PieTraceSpec {
    std::vector<std::string> labels;
    std::vector<double> shares;
    std::vector<std::string> colors;
    std::string name;
    std::vector<double> contributions;  // the signed values the hover box shows
    double outside_size;
};

// One pie trace: clockwise, white slice outlines, hover with the label in bold and the signed
// contribution to two decimals, percentages inside in black at 0.9 × the text size, no legend entry.
nlohmann::json contribution_pie_trace(const PieTraceSpec& spec);

// The title every contribution pie carries, interactive variant.
nlohmann::json interactive_pie_title();

inline constexpr const char* kPieTitle = "KORVA™ Feature Contribution to Prediction";

}  // namespace korva_free::explain
