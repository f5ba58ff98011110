#pragma once
// The single root linear model of a depth-0 fit: fitted inline when there are no more rows than
// predictors plus one, otherwise through the leaf-model machinery with description-length pruning;
// then stored on the state with its one-node tree.
#include <Eigen/Core>
#include <iosfwd>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "training/root_preparation.hpp"
#include "training/training_input.hpp"
#include "training/training_plan.hpp"
#include "tree/root_node.hpp"

namespace korva_free::training {

// The solver tolerance of the root model: the option when it is a real number, else 1e-05.
double root_tolerance(const AutoOr<Number>& EN_tol);

// The inline fit (n <= p + 1): the leaf estimator on every root column, no pruning; the truncation
// constant of the fitted values and bounds without the caller's caps (a constant of 0 when they
// cross). Writes "Fitting a depth-0 tree with truncation constant of …" to `out` with verboseCV > 0.
tree::RootModel fit_inline_root_model(const KORVASettings& settings, const KORVAState& state,
                                      const TrainingData& data, const RootData& root, const TrainingPlan& plan,
                                      std::ostream& out);

// The root model step: the leaf model on every root column, pruned by description length when
// MDL_leaves is on and the estimate is not kept; truncation constant and bounds from the leaf model.
tree::RootModel fit_root_model(const KORVASettings& settings, const KORVAState& state, const TrainingData& data,
                               const RootData& root, const TrainingPlan& plan);

// Writes the depth-0 model (keepEN_root, betas_LM, betas_LM_orig, SSE_LM, Y_hat_LM, trunc, YLB_root,
// YUB_root) and its one-node tree as `root`.
void store_depth0_model(KORVAState& state, tree::RootModel model, const TrainingData& data, const RootData& root,
                        const TrainingPlan& plan);

}  // namespace korva_free::training
