#pragma once
// What the importance call works on: the training predictors (encoded) and target, always from the
// fitted state, and the rows to score: the training rows, or the caller's rows encoded as training
// encoded its predictors.
#include <Eigen/Core>
#include <string>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::importance {

struct WorkingData {
    Table X_encoded;                     // encoded training predictors (names, row labels; all floats)
    Eigen::MatrixXd X_train;             // the same as a matrix, missing values kept
    Eigen::VectorXd y_train;             // training target
    Eigen::MatrixXd X_;                  // rows to score, encoded, missing values kept
    Eigen::VectorXd y_;                  // their target
    std::vector<std::string> colnamesX;  // the model's predictor names
};

// ValueError "X and y must be given together" when only one is given; for rows of another width than
// the model's (unless they have no columns at all: the call then reports that no feature is there) or
// a target of another length than the rows; for a text that is not a number outside the categorical
// predictors; for missing values in rows of a model trained without any (it has nothing to fill them
// with, so every prediction and score would be NaN). AttributeError before `fit`.
WorkingData working_data(const KORVAState& state, const ImportanceOptions& options);

// The rows to score with their missing values filled from the model's statistics, as prediction fills
// them (categorical columns left as encoded); the rows themselves when none is missing.
Eigen::MatrixXd filled_rows(const KORVAState& state, const WorkingData& d);

}  // namespace korva_free::importance
