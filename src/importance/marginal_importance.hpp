#pragma once
// Marginal importance of a fitted model: each predictor's absolute correlation with the target in the
// training data (Pearson for a single root model, Kendall's tau-b for a tree), as shares of their
// sum, ranked, with an optional bar chart of the ten largest.
#include <Eigen/Core>
#include <string>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::importance {

// Each training predictor's correlation with the training target over the rows where both are
// present, in predictor order: Pearson for a single root model (tree_depth 0), Kendall's tau-b for a
// tree. AttributeError before `fit`.
struct TargetCorrelations {
    bool pearson = true;
    Eigen::VectorXd r;
};
TargetCorrelations target_correlations(const KORVAState& state);

// A one-column table "Importance" with one row per predictor (labels from colnamesX), sorted
// descending with missing shares last in predictor order, values rounded to `rnd` decimals as numpy
// rounds. One undefined correlation, or a zero sum, makes every share missing. With `plot` the bar
// chart is shown (never saved). AttributeError before `fit`.
Table varImpMarg(const KORVAState& state, const VarImpMargOptions& options = {});

// The bar chart of the first ten rows of a ranked share table: one horizontal bar per predictor,
// most important on top, coloured from dark blue (least) to orange-red (most) among those shown.
void plot_marginal_importance(const std::vector<std::string>& names, const std::vector<double>& shares,
                              const std::string& title);

}  // namespace korva_free::importance
