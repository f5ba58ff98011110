#pragma once
// The coefficient summary table of one linear model (a leaf's, or the depth-0 root model's):
// estimates, standard errors, t values, p-values and significance codes, the table of the nonzero
// coefficients as it is printed, its header line, notes and legend.
#include <Eigen/Core>
#include <string>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/table.hpp"

namespace korva_free::reports {

struct CoefSummary {
    // Every coefficient, rows 0 … K−1, unrounded: "Estimate", "Std. Error", "t value", "P(>|t|)",
    // "Significance" (only "Estimate" when the model has no more rows than nonzero slopes).
    Table df_out;
    // Column positions in intercept-first numbering: 0, then each non-constant position plus one.
    std::vector<int> coef_positions;
    // Categorical predictors with a nonzero slope (0 without categorical predictors).
    int num_catvars_in_sum_table = 0;
    // Names of the nonzero coefficients, "[Intercept]" for the intercept; "(name)" when p > 0.5.
    std::vector<std::string> colnamesX_nz;
    // The printed table: the nonzero rows labelled by `colnamesX_nz`, estimates, standard errors and
    // t values rounded to `rnd` decimals as numpy rounds (rows 0, 1, … and "Estimate" alone when the
    // model has too few rows).
    Table df_out_nz;
    // The names given, with "[Intercept]" in front: the given list itself is never changed.
    std::vector<std::string> colnamesX;
    // What the table prints, line by line; empty when printing is off.
    std::string text;
};

// The summary of the model with coefficients `betas` (intercept first, then one per entry of
// `non_constant_ix`) on the rows `X_leaf_nc_ix` (the non-constant columns, missing values filled, in
// the units of `betas`). `curr_node` gives the row count `n` (it must equal the rows of
// `X_leaf_nc_ix`), the residual sum of squares `SSE` and `keepEN`; `colnamesX` names every predictor
// column. The settings and state give the header and note wording (`model_in_leaves`, `n_folds`,
// `max_depth`) and the categorical notes (`catvar`, `colnamesX`). ValueError for inconsistent sizes.
CoefSummary make_coef_summary_table(const KORVASettings& settings, const KORVAState& state,
                                    const std::vector<int>& non_constant_ix, const Eigen::MatrixXd& X_leaf_nc_ix,
                                    const std::vector<std::string>& colnamesX, const Eigen::VectorXd& betas,
                                    const Node& curr_node, int rnd, bool print_table = true);

}  // namespace korva_free::reports
