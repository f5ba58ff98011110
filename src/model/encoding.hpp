#pragma once
// The training predictors as the reports, explanations and importance need them: encoded (every
// column a float) and as stored, plus up to two query rows encoded the same way.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"
#include "korva_free/target_encoder.hpp"

namespace korva_free::model {

// The training predictors twice (encoded, and as stored) and up to two query rows encoded alike.
struct EncodedTrainingData {
    Table X_encoded{};         // encoded training predictors: names, training row labels, all floats
    std::optional<Table> x{};  // the first query encoded, when one was given
    std::optional<Table> x2{}; // the second, only together with the first
    Table X_train_copy{};      // the stored training predictors (categories and missing values kept)
};

// The predictors of the training table as stored (every column but the first, "Node_ID", and the last
// two, the target and the fitted values), with the caller's column kinds. ValueError for a table of
// fewer than three columns.
Table stored_predictors(const Table& training_table);

// The predictors of the training table (every column but the first, "Node_ID", and the last two, the
// target and the fitted values) encoded with `fitted_encoder` when `catvar` is set, otherwise as
// floats. `x2_original` is used only together with `x_original`. AttributeError before `fit` (no
// training table, or no encoder although `catvar` is set).
EncodedTrainingData get_X_encoded(const std::optional<Table>& training_table,
                                  const std::optional<std::vector<int>>& catvar,
                                  const std::optional<TargetEncoderWrapper>& fitted_encoder,
                                  const std::optional<Table>& x_original = std::nullopt,
                                  const std::optional<Table>& x2_original = std::nullopt);

// The same from the model's fitted state (its training table, `catvar` and `fitted_encoder`).
EncodedTrainingData get_X_encoded(const KORVAState& state, const std::optional<Table>& x_original = std::nullopt,
                                  const std::optional<Table>& x2_original = std::nullopt);

// Every text column outside `catvar` replaced by its numbers as pandas' to_numeric reads them (an entry
// that is no number becomes missing), and the labels of the converted columns: fit's data checks.
struct CoercedColumns {
    Table X;
    std::vector<std::string> converted;
};
CoercedColumns coerce_text_columns(const Table& X, const std::optional<std::vector<int>>& catvar);

// A query read as the last fit read its training table: after fit's data checks a text entry outside
// the categorical columns is read as they read it (missing when it is no number); without the checks
// the query is taken as it is. `encode_as_fit` then encodes it as `encode_query` does.
Table read_as_fit(const KORVAState& state, const Table& x);
Table encode_as_fit(const KORVAState& state, const Table& x);
Eigen::VectorXd encode_as_fit(const KORVAState& state, const Series& row);

// One query encoded as the training predictors are: through the encoder when `catvar` is set,
// otherwise its values as floats (ValueError for a text that is not a number).
Table encode_query(const Table& x, const std::optional<std::vector<int>>& catvar,
                   const std::optional<TargetEncoderWrapper>& fitted_encoder);
Eigen::VectorXd encode_query(const Series& row, const std::optional<std::vector<int>>& catvar,
                             const std::optional<TargetEncoderWrapper>& fitted_encoder);
Eigen::VectorXd encode_query(const Eigen::VectorXd& row, const std::optional<std::vector<int>>& catvar,
                             const std::optional<TargetEncoderWrapper>& fitted_encoder);

}  // namespace korva_free::model
