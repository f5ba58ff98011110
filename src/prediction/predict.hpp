#pragma once
// Public prediction of a fitted model: one value (a model with one predictor), one row, or a table
// of rows, in training column order with raw categories. Each sample is encoded, walked down the
// tree and evaluated at its terminal node; a depth-0 model evaluates its root linear model instead
// (except for a single value, which goes through the root node). Under global truncation rows and
// tables are finally clipped to the training target's range. With OOD_info a table writes its
// missing-value count, progress lines, per-node notes and a completion line to `out`, as it goes.
#include <Eigen/Core>
#include <iosfwd>
#include <optional>
#include <variant>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::prediction {

struct Predictions {
    // One per row in row order; a double when a depth-0 model predicted exactly one row.
    std::variant<double, Eigen::VectorXd> values;
    // The model's new OOD_prob_vector: set by every table predicted through the tree (empty unless
    // OOD_info), absent when the depth-0 root model predicted.
    std::optional<std::vector<double>> OOD_prob_vector;
};

// The predictions as a vector (a single double as one element).
Eigen::VectorXd as_vector(const Predictions& predictions);

// Tables and matrices: a row that fails predicts NaN (through the tree); the depth-0 root model lets
// errors reach the caller. ValueError when the column count is not the training one; AttributeError
// before fit.
Predictions predict(const KORVASettings& settings, const KORVAState& state, const Table& X, std::ostream& out,
                    const PredictOptions& options = {});
Predictions predict(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& X,
                    std::ostream& out, const PredictOptions& options = {});
// One row (numbers, or cells with raw categories): NaN when its prediction fails.
double predict_row(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x,
                   std::ostream& out, const PredictOptions& options = {});
double predict_row(const KORVASettings& settings, const KORVAState& state, const Series& x, std::ostream& out,
                   const PredictOptions& options = {});
// One row already encoded as the training predictors are (missing values kept): the prediction
// predict_row gives for the raw row that encodes to it, NaN when it fails. Prints nothing: `OOD_info`
// and `verbose` are not read.
double predict_encoded(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_encoded,
                       const PredictOptions& options = {});
// One value of a one-predictor model: never clipped to the training target's range.
double predict_value(const KORVASettings& settings, const KORVAState& state, double x, std::ostream& out,
                     const PredictOptions& options = {});

}  // namespace korva_free::prediction
