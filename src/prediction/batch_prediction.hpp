#pragma once
// Batch prediction of encoded rows in training column order (missing values allowed): the one matrix
// path that the model's explanations, importance measures and cross-validation share. Prints
// nothing; a row whose evaluation fails predicts NaN and the others go on. A depth-0 model evaluates
// its root linear model, whose errors reach the caller.
#include <Eigen/Core>
#include <optional>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/table.hpp"

namespace korva_free::prediction {

// What a caller may change without touching the model: cross-validation scores a fold tree and its
// variants (blending at psi 0.1, global truncation) through these.
struct BatchOptions {
    bool truncation = true;             // every clipping: node, root model, final
    const Node* root = nullptr;         // the tree to walk; nullptr: the model's root
    std::optional<double> psi{};        // blending threshold; none: the model's psi
    std::optional<bool> truncGlobal{};  // final clipping to the training target's range; none: the model's
};

// One prediction per row of X_encoded. ValueError when X_encoded does not have the training
// predictor count; AttributeError before fit.
Eigen::VectorXd predict_encoded_rows(const KORVASettings& settings, const KORVAState& state,
                                     const Eigen::MatrixXd& X_encoded, const BatchOptions& options = {});
// A table's numbers; a row holding a text that is not a number predicts NaN (on the tree path).
Eigen::VectorXd predict_encoded_rows(const KORVASettings& settings, const KORVAState& state, const Table& X_encoded,
                                     const BatchOptions& options = {});

}  // namespace korva_free::prediction
