#pragma once
// The dumbbell chart of two profiles: one row per feature, a grey bar joining profile 1's point
// (blue) and profile 2's point (yellow) on a common scaled axis, the widest gap at the top. Always
// saved as "Dumbbell_plot_<stem>.png" at 300 dpi and shown.
#include <optional>
#include <string>
#include <vector>

namespace korva_free::explain {

void plot_dumbbell(const std::vector<std::string>& features, const std::vector<double>& values1,
                   const std::vector<double>& values2, double explained_diff, const std::string& title, int p_root,
                   const std::optional<std::string>& filename = std::nullopt);

// The row order: positions by decreasing |values1 − values2| (an ascending stable sort, reversed, so
// equal gaps come in reverse input order; missing gaps first).
std::vector<std::size_t> dumbbell_order(const std::vector<double>& values1, const std::vector<double>& values2);

}  // namespace korva_free::explain
