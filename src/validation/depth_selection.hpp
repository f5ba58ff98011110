#pragma once
// Depth selection by cross-validation: standard k-fold or progressive cross-validation over the
// candidate depths. It reads the model as it stands and returns its outcome (the chosen depth, the
// tables and figures it produced, the options it switched); the training driver applies it, so
// nothing changes the model while the folds run and a failure leaves the model as it was.
#include <Eigen/Core>
#include <iosfwd>
#include <vector>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "tree/sorted_index.hpp"
#include "validation/depth_choice.hpp"

namespace korva_free::validation {

// Chooses the depth for `settings.CV` ("pro" or "standard") on the working matrix `dataset`
// (encoded predictors with missing values, target last), whose sort orders `sorted_rows` holds,
// with the truncation candidates `trunc_list`.
// `settings.depth_list` holds the candidates in ascending order (as fit settles them); the settings
// and the state are those of fit before the final model. The solvers' convergence warnings are
// silenced while it runs. Errors of the folds (for instance "Constant y vector") propagate. The loops'
// lines, progress bar and the fold trees' notices are written to `out` as they come.
DepthChoice choose_depth(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& dataset,
                         const tree::SortedIndex& sorted_rows, const std::vector<double>& trunc_list,
                         std::ostream& out);

// Writes the chosen depth into `max_depth`, the switched options into the settings and every
// produced table and figure (with R2_CV_Avg) into the state; what was not produced keeps its value.
void apply_depth_choice(const DepthChoice& choice, KORVASettings& settings, KORVAState& state);

}  // namespace korva_free::validation
