/*
 * Resolves a feature name to a column, computes its accumulated local effects and draws them as
 * the feature type requires. The axes is looked up by index again after each step that may add
 * axes to the figure, because a held reference may not survive that.
 */
#include "platform/ale/ale_plot.hpp"

#include "korva_free/errors.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::ale {
namespace {

constexpr const char* kLineColor = "#1f77b4";

void draw_continuous(const Effects& e, chart::Axes& axes) {
    axes.plot(e.values, e.eff, {.color = chart::Color(kLineColor), .marker = chart::Marker::circle, .markersize = 3.0});
    axes.set_title("1D ALE Plot - Continuous");
}

void draw_discrete(const Effects& e, chart::Figure& fig, std::size_t ax) {
    std::vector<double> positions, sizes;
    std::vector<std::string> labels;
    for (std::size_t k = 0; k < e.values.size(); ++k) {
        // Categories are spaced evenly by index, whatever their numeric distance; the real values
        // appear only as tick labels, so 1, 2, 50 sit at 0, 1, 2.
        positions.push_back(static_cast<double>(k));
        sizes.push_back(static_cast<double>(e.size[k]));
        labels.push_back(pyfmt::repr(e.values[k]));
    }
    chart::Axes& axes = fig.ax(ax);
    axes.plot(positions, e.eff,
              {.color = chart::Color(kLineColor), .style = chart::LineStyle::dashed, .marker = chart::Marker::circle,
               .markersize = 5.0});
    axes.set_xticks(positions, labels);
    axes.set_title("1D ALE Plot - Discrete");
    chart::Axes& sizes_axes = fig.twinx(ax);  // `axes` may dangle from here on
    sizes_axes.bar(positions, sizes, {.colors = {chart::Color("gray")}, .alpha = 0.2});
    sizes_axes.set_ylabel("Size");
}

}  // namespace

Effects plot_ale(const Table& X, const PredictFunction& predict, const std::string& feature, FeatureType type,
                 int grid_size, chart::Figure& fig, std::size_t ax) {
    const std::optional<std::size_t> position = X.position(feature);
    if (!position) throw ValueError("'" + feature + "' is not a column of the table");
    // Called only for its range check, so that a bad axes position fails before the table is
    // converted and the predictor runs.
    fig.ax(ax);
    const Eigen::MatrixXd values = X.to_matrix();
    const Eigen::Index j = static_cast<Eigen::Index>(*position);
    const Effects e = type == FeatureType::continuous ? continuous_effects(values, j, grid_size, predict)
                                                      : discrete_effects(values, j, predict);
    // Returns before any title or label is set, leaving the axes as it was.
    if (e.values.empty()) return e;
    if (type == FeatureType::continuous) draw_continuous(e, fig.ax(ax));
    else draw_discrete(e, fig, ax);
    // Fetched afresh because draw_discrete adds a twin axes.
    chart::Axes& axes = fig.ax(ax);
    axes.set_xlabel(feature);
    axes.set_ylabel("Effect on prediction (centered)");
    return e;
}

}  // namespace korva_free::ale
