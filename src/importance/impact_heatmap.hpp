#pragma once
// The impact-propagation heat map of systemic importance: the masked absolute correlations between
// the used features that propagate to at least one other, on the viridis scale from 0 to 1.
#include <Eigen/Core>

#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace korva_free::importance {

// "Impact Propagation Heatmap (User-defined τ = 0.30)" or "Impact Propagation Heatmap (τ = 0.12, α = 0.05)".
std::string heatmap_title(bool tau_user_defined, double corr_tol, double corr_quantile);

// Keeps the features whose column of `corr_masked` has a positive sum. With none, writes
// "ℹ️ No correlations exceeded the threshold; skipping heatmap." to `out` and draws nothing;
// otherwise saves "Impact_Propagation_Heatmap_" + filename (or today's date) + ".png" at 500 dpi
// with a tight bounding box, then shows the figure.
void plot_impact_propagation_heatmap(const Eigen::MatrixXd& corr_masked, const std::vector<std::string>& names,
                                     const std::string& title, const std::optional<std::string>& filename,
                                     std::ostream& out);

}  // namespace korva_free::importance
