/*
 * Builds the heatmap's title and draws the chart from a masked correlation matrix. The drawing
 * first picks the features to show, then cuts the matrix down to them, and only then creates a
 * figure, so an empty selection ends with a message and no file.
 */
#include "importance/impact_heatmap.hpp"

#include <ostream>

#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::importance {

// A tolerance of 0.123 with corr_quantile 0.95 reads "(τ = 0.12, α = 0.05)"; a user-defined
// tolerance leaves corr_quantile unused.
std::string heatmap_title(bool tau_user_defined, double corr_tol, double corr_quantile) {
    if (tau_user_defined) return "Impact Propagation Heatmap (User-defined τ = " + pyfmt::format(corr_tol, ".2f") + ")";
    return "Impact Propagation Heatmap (τ = " + pyfmt::format(corr_tol, ".2f") +
           ", α = " + pyfmt::format(1.0 - corr_quantile, ".2f") + ")";
}

void plot_impact_propagation_heatmap(const Eigen::MatrixXd& corr_masked, const std::vector<std::string>& names,
                                     const std::string& title, const std::optional<std::string>& filename,
                                     std::ostream& out) {
    std::vector<Eigen::Index> kept;
    // A NaN sum fails the comparison, so such a column is left out like an all-zero one.
    for (Eigen::Index j = 0; j < corr_masked.cols(); ++j)
        if (corr_masked.col(j).sum() > 0.0) kept.push_back(j);
    if (kept.empty()) {
        out << "ℹ️ No correlations exceeded the threshold; skipping heatmap.\n";
        return;
    }
    std::vector<std::vector<double>> cells;
    std::vector<std::string> labels;
    std::vector<double> ticks;
    // One index list picks both rows and columns, so the submatrix stays square and one label list
    // serves both axes.
    for (Eigen::Index r : kept) {
        std::vector<double> row;
        for (Eigen::Index c : kept) row.push_back(corr_masked(r, c));
        cells.push_back(std::move(row));
        labels.push_back(names[static_cast<std::size_t>(r)]);
        // The size is read before the push, which gives 0, 1, 2 and so on.
        ticks.push_back(static_cast<double>(ticks.size()));
    }

    chart::Figure fig = chart::Figure::subplots(6.0, 5.0);
    chart::Axes& ax = fig.ax();
    const chart::ColorScale scale{.cmap = chart::viridis(), .norm = chart::Normalize{0.0, 1.0}};
    ax.imshow(cells, scale);
    ax.set_xticks(ticks, labels, {.rotation = 90.0});
    ax.set_yticks(ticks, labels);
    ax.set_title(title);
    ax.add_colorbar(scale, 0.046, 0.04);
    fig.tight_layout();
    chart::save_png(fig, chart::file_name("Impact_Propagation_Heatmap_", filename), {.dpi = 500.0, .bbox_tight = true});
    chart::show(fig);
}

}  // namespace korva_free::importance
