#pragma once
// The effects of the features on the difference between two predictions as vertical bars, yellow
// for effects that raise it and blue for those that lower it, each labelled with its value just
// beyond the bar's end. Always saved as "Bar_chart_<stem>.png" at 300 dpi and shown.
#include <optional>
#include <string>
#include <vector>

namespace korva_free::explain {

void plot_feature_differences_bar(const std::vector<std::string>& features, const std::vector<double>& diffs,
                                  double explained_diff, int p_root,
                                  const std::optional<std::string>& filename = std::nullopt);

}  // namespace korva_free::explain
