#pragma once
// The end of `fit`: the final tree grown on the whole working matrix, and on every road the fitted
// summary of the model (the per-node summary, the counts, leaf ids, depth and the training table with
// each row's leaf and fitted value) and its in-sample R².
#include <Eigen/Core>
#include <iosfwd>
#include <memory>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/table.hpp"
#include "training/training_input.hpp"
#include "tree/sorted_index.hpp"

namespace korva_free::training {

// The announcement of the requested or default depth (verboseCV > 0), e.g. "Proceeding to train a
// Sarvo™ Tree with default max depth of 2.".
std::string final_tree_notice(const KORVASettings& settings, bool default_depth);

// Grows the tree of depth `settings.max_depth` on all rows of `dataset` (encoded predictors with
// missing values, target last) and stores the sort orders of its columns, `sorted_rows`, on the state
// (as `sorted_ix_dict`). Growth's notices are written to `out`.
std::unique_ptr<Node> grow_final_tree(const KORVASettings& settings, KORVAState& state, const Eigen::MatrixXd& dataset,
                                      tree::SortedIndex sorted_rows, std::ostream& out);

// 1 − SSE / SST with SST = n times the population variance of Y.
double in_sample_R2(const Eigen::VectorXd& Y, const Eigen::VectorXd& y_hat);

// "Node_ID", the predictors, the target and its fitted values ("<nameY>_hat", "y_hat" without a name)
// for every training row, from the leaves of `root`.
Table training_table(const Node& root, const TrainingData& data, const std::optional<std::string>& nameY);

// Writes `summary`, `num_nodes`, `num_leaves`, `num_coefs_total`, `leafIDs`, `tree_depth` and the
// training table for the model's root.
void record_fitted_tree(KORVAState& state, const TrainingData& data);

}  // namespace korva_free::training
