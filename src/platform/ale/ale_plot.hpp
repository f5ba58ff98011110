#pragma once
// The accumulated-local-effects plot of one feature, drawn into a given axes of a figure: a continuous
// feature as its effect curve over the grid values, a discrete one as its effects at x positions
// 0, 1, 2, … with the category sizes as bars on a secondary axes added to the figure last.
#include <cstddef>
#include <string>

#include "korva_free/table.hpp"
#include "platform/ale/accumulated_local_effects.hpp"
#include "platform/chart/figure.hpp"

namespace korva_free::ale {

enum class FeatureType { discrete, continuous };

// Computes the effects of the column named `feature` of the numeric table X on `predict` (grid size
// for a continuous feature only), draws them into fig.axes[ax] with a title and axis labels, and
// returns them. A feature without present values draws nothing. ValueError for a name that is not a
// column of X or an axes position outside the figure.
Effects plot_ale(const Table& X, const PredictFunction& predict, const std::string& feature, FeatureType type,
                 int grid_size, chart::Figure& fig, std::size_t ax);

}  // namespace korva_free::ale
