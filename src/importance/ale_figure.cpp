/*
 * Draws a grid of accumulated-local-effects panels, one per requested predictor, and saves and
 * shows the figure. plot_ale_figure sizes the grid and fonts first, then for each panel counts the
 * distinct values, decides between discrete and continuous, has the effects drawn into the panel's
 * cell and restyles the axes. Labels of discrete panels start as numbers and are replaced by
 * category names where the fitted encoder knows them. Axis labels, removal of empty cells and the
 * layout come after the loop, because they concern the whole grid.
 */
#include "importance/ale_figure.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <set>

#include "importance/axis_format.hpp"
#include "model/encoding.hpp"
#include "model/imputation.hpp"
#include "platform/ale/ale_plot.hpp"
#include "platform/chart/back_end.hpp"
#include "platform/chart/file_name.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::importance {
namespace {

// NaN has to stay out of the set, since it breaks the ordering std::set relies on. The count feeds
// the discrete test, the grid size and the thinning of labels.
std::size_t distinct_present(const Eigen::VectorXd& values) {
    std::set<double> seen;
    for (double v : values)
        if (!std::isnan(v)) seen.insert(v);
    return seen.size();
}

// Fixed category labels on the panel's x axis, turned and thinned by their number.
void label_categories(chart::Axes& panel, const std::vector<std::string>& labels, std::size_t n_unique, double fsize_x) {
    std::vector<double> ticks;
    for (std::size_t k = 0; k < labels.size(); ++k) ticks.push_back(static_cast<double>(k));
    chart::TickLabelStyle style{.size = fsize_x};
    if (n_unique < 10) {
        style.rotation = 30.0;
        style.ha = chart::HAlign::right;
    } else {
        style.rotation = 90.0;
        style.ha = chart::HAlign::center;
    }
    panel.set_xticks(ticks, labels, style);
    if (n_unique >= 20) {
        // The step is n_unique / 20 rounded up, but at least 2: 20 categories show every second
        // label, and 45 give step 3, so 15 labels show. The ticks themselves all stay.
        const std::size_t step = std::max<std::size_t>(2, (n_unique + 19) / 20);
        panel.x.tick_label_shown.assign(labels.size(), false);
        for (std::size_t j = 0; j < labels.size(); j += step) panel.x.tick_label_shown[j] = true;
    }
}

}  // namespace

// The lookup compares doubles exactly, so the values must be the encoder's own figures, neither
// rounded nor recomputed. Labels beyond the end of the values keep their text.
std::vector<std::string> category_tick_labels(const TargetEncoderWrapper& encoder, const std::string& name,
                                              const std::vector<double>& values, std::vector<std::string> labels) {
    const auto& tables = encoder.encoding_tables();
    const auto it = std::find_if(tables.begin(), tables.end(), [&](const auto& entry) { return entry.first == name; });
    if (it == tables.end()) return labels;
    const Table& table = it->second;
    const Column& original = table.column("Original Value");
    const Column& encoded = table.column("Encoded Value");
    std::map<double, std::string> lookup;
    for (std::size_t r = 0; r < table.n_rows(); ++r)
        if (const double e = encoded.number(r); !std::isnan(e)) lookup[e] = original.text(r).value_or("nan");
    for (std::size_t k = 0; k < values.size() && k < labels.size(); ++k) {
        const auto found = lookup.find(values[k]);
        labels[k] = found == lookup.end() ? "NA" : found->second;
    }
    return labels;
}

// Needs n of at least 1, because the row count divides by the columns, which equal n below 5. Five
// panels give 3 columns and 2 rows, six or nine give 3 columns, seven or eight give 4 columns and
// 2 rows.
AleGrid ale_grid(std::size_t n) {
    AleGrid g;
    g.cols = n < 5 ? static_cast<int>(n) : n == 5 ? 3 : n <= 9 ? (n % 3 == 0 ? 3 : 4) : 4;
    g.rows = static_cast<int>((n + static_cast<std::size_t>(g.cols) - 1) / static_cast<std::size_t>(g.cols));
    // For 4 columns and 2 rows this gives about 19.5 along x and 18.8 along y, and a padding of
    // about 1.62.
    g.fsize_x = std::min(12.0 * std::pow(g.cols, 0.25) * std::pow(g.rows, 0.2), 24.0);
    g.fsize_y = std::min(12.0 * std::pow(g.cols, 0.2) * std::pow(g.rows, 0.25), 22.0);
    g.padding = g.fsize_x / 12.0;
    return g;
}

// With 1000 rows the limit is 10, so 9 distinct values are discrete and 10 are continuous. The
// test for 4 values matters in smaller data: at 60 rows the limit is only 3, yet 4 values still
// count as discrete.
bool is_discrete_feature(bool categorical, bool text_column, std::size_t n_unique, std::size_t n_train) {
    const double u = static_cast<double>(n_unique), n = static_cast<double>(n_train);
    return categorical || text_column || (n_unique <= 4 && n_train > 20) || u < std::min(10.0, 0.05 * n);
}

int ale_grid_size(std::size_t n_unique) {
    // The cast comes before the subtraction so that a count of 0 gives −1, which is raised to 1,
    // rather than wrapping around as an unsigned number.
    return std::max(std::min(static_cast<int>(n_unique) - 1, 20), 1);
}

std::vector<std::string> discrete_tick_labels(const std::vector<double>& values, bool integer_column) {
    std::vector<std::string> out;
    for (double v : values) {
        // An integer column's values came from 64-bit integers; the largest of them round up to 2^63.
        const bool fits = v >= -9223372036854775808.0 && v < 9223372036854775808.0;
        // The range test must come before the cast, since converting a double outside the 64-bit
        // range is undefined. A value of 3 reads "3" for an integer column and "3.0" otherwise.
        out.push_back(integer_column && fits && v == std::trunc(v) ? pyfmt::repr(static_cast<std::int64_t>(v))
                                             : pyfmt::repr(pyfmt::numpy_round(v, 5)));
    }
    return out;
}

namespace {

// Which predictors the caller gave to fit as columns of integers: the stored training predictors keep
// the caller's kinds, while the encoded rows the panels read are all floats.
std::vector<bool> integer_predictors(const KORVAState& state, std::size_t p) {
    // Without stored training rows every predictor counts as non-integer, and its labels are
    // written as floats.
    std::vector<bool> out(p, false);
    if (!state.df_Leaf_X_train_original_Y_Yhat) return out;
    const Table stored = model::stored_predictors(*state.df_Leaf_X_train_original_Y_Yhat);
    for (std::size_t j = 0; j < p && j < stored.n_cols(); ++j)
        out[j] = stored.column(j).kind() == Column::Kind::Integer;
    return out;
}

}  // namespace

void plot_ale_figure(const AleFigureInput& in) {
    const std::size_t nfeats = in.requested_feats.size();
    const AleGrid g = ale_grid(nfeats);
    chart::Figure fig = chart::Figure::subplots(5.0 * g.cols, 5.0 * g.rows, g.rows, g.cols, true);
    double padding = g.padding;
    const std::vector<std::string>& names = *in.state.colnamesX;
    const std::size_t n_train = in.X_train.n_rows();
    const std::vector<bool> integers = integer_predictors(in.state, names.size());

    for (std::size_t k = 0; k < nfeats; ++k) {
        const Eigen::Index feature_ix = in.requested_feats[k];
        const std::string& feature_name = names[static_cast<std::size_t>(feature_ix)];
        // The same index picks the name and the training column, so X_train must keep the column
        // order of colnamesX.
        const Column& column = in.X_train.column(static_cast<std::size_t>(feature_ix));
        const std::size_t n_unique = distinct_present(column.to_vector());
        const bool categorical = model::is_categorical(feature_ix, in.state.catvar);
        const bool discrete = is_discrete_feature(categorical, !column.is_numeric(), n_unique, n_train);
        if (n_unique == 0) {
            in.out << "⚠️ Feature '" << feature_name
                   << "' has no values in the training data; its ALE panel is left empty.\n";
        } else {
            const ale::Effects effects =
                ale::plot_ale(in.X_train, in.predict, feature_name,
                              discrete ? ale::FeatureType::discrete : ale::FeatureType::continuous,
                              ale_grid_size(n_unique), fig, k);
            if (discrete) {
                // The category-size axis is taken as the last one in the figure, so it must be
                // fetched before the next panel is drawn.
                chart::Axes& secondary_ax = fig.axes.back();
                secondary_ax.set_ylabel("Category Size", {.size = 0.95 * g.fsize_y});
                secondary_ax.y.tick_style.size = 0.8 * g.fsize_y;
                secondary_ax.title.text.clear();
                // One discrete panel is enough to widen the padding of the whole figure: at a font
                // size of 19.5 it rises from about 1.62 to 2.44.
                padding = g.fsize_x / 8.0;
                std::vector<std::string> labels =
                    discrete_tick_labels(effects.values, integers[static_cast<std::size_t>(feature_ix)]);
                chart::Axes& panel = fig.ax(k);
                format_axis_with_sci(panel, "x", feature_name, g.fsize_x);
                if (categorical && in.state.fitted_encoder)
                    labels = category_tick_labels(*in.state.fitted_encoder, feature_name, effects.values, std::move(labels));
                label_categories(panel, labels, n_unique, g.fsize_x);
            } else {
                chart::Axes& panel = fig.ax(k);
                format_axis_with_sci(panel, "x", feature_name, g.fsize_x);
                panel.x.tick_style.rotation = 30.0;
                panel.x.tick_style.ha = chart::HAlign::right;
            }
        }
        // These settings apply to an empty panel as well, so it matches its neighbours.
        chart::Axes& panel = fig.ax(k);
        panel.legend.reset();
        panel.title.text.clear();
        panel.x.tick_style.size = 0.75 * g.fsize_x;
        panel.y.tick_style.size = 0.8 * g.fsize_y;
    }
    for (std::size_t ii = 0; ii < nfeats; ++ii) {
        // Only the first panel of each row carries the y label: with 4 columns, panels 0, 4, 8 and
        // so on.
        if (ii % static_cast<std::size_t>(g.cols) == 0) format_axis_with_sci(fig.ax(ii), "y", "Effect on Prediction", g.fsize_y);
        else fig.ax(ii).y.label.clear();
    }
    // Empty cells, from the last one back so that the positions of the others hold.
    for (std::size_t cell = static_cast<std::size_t>(g.rows * g.cols); cell-- > nfeats;) fig.delaxes(cell);
    fig.tight_layout({.pad = 1.08 * std::max(padding, 1.0)});
    chart::save_png(fig, chart::file_name("ALE_plot_", in.filename), {.dpi = 250.0, .bbox_tight = true});
    chart::show(fig);
}

}  // namespace korva_free::importance
