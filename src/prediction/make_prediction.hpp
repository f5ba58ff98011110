#pragma once
// One sample, one prediction: the sample is encoded (when the model has categorical predictors),
// walked down from `tree` with its missing values steering the splits, filled at the terminal node,
// and evaluated there with blending and clipping. A node that stops the walk without being terminal
// gives NaN; any other fault (a row that does not fit the tree, a failing encoder) is raised, and a
// sample without the training predictor count raises ValueError naming both counts.
#include <Eigen/Core>
#include <iosfwd>
#include <optional>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/table.hpp"

namespace korva_free::prediction {

struct MakePredictionOptions {
    bool OOD_info = true;                  // print the note of a terminal node that uses fewer columns
    std::optional<Eigen::Index> obs_ix{};  // the row number the note prints
    bool truncation = true;                // clip to the node's and the caller's bounds
};

// `x_original` in training column order with raw categories: a row of numbers (categories as their
// numeric codes), a row of cells, or a single value standing for the one predictor of the model.
// The note of OOD_info is written to `out`.
double make_prediction(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_original,
                       const Node& tree, std::ostream& out, const MakePredictionOptions& options = {});
double make_prediction(const KORVASettings& settings, const KORVAState& state, const Series& x_original,
                       const Node& tree, std::ostream& out, const MakePredictionOptions& options = {});
double make_prediction(const KORVASettings& settings, const KORVAState& state, double x_original, const Node& tree,
                       std::ostream& out, const MakePredictionOptions& options = {});

// An already encoded row, evaluated from `tree`; no encoding and no notes.
double predict_encoded_row(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_encoded,
                           const Node& tree, bool truncation = true);

// The node at which the sample's walk from the model's root stops: a terminal node, a split node
// without a threshold or one of an unknown split type. Nothing is filled or evaluated. Errors for a
// sample that does not fit the tree.
const Node& find_leaf_node(const KORVAState& state, const Eigen::VectorXd& x_original);
const Node& find_leaf_node(const KORVAState& state, const Series& x_original);
// The same for a row already encoded as the training predictors are; its length is not checked.
const Node& leaf_of_encoded(const KORVAState& state, const Eigen::VectorXd& x_encoded);

}  // namespace korva_free::prediction
