/*
 * Brings stored training predictors and new queries into one numeric form. encode_query is the
 * common last step: with catvar set it goes through the fitted encoder, otherwise it reads the
 * values strictly as numbers. The encode_as_fit overloads first apply the text coercion of fit's
 * data checks, while get_X_encoded cuts the predictors out of the training table and encodes them,
 * and the given queries, without that coercion. Categorical columns are known by position alone,
 * so a query must keep the column order of the training predictors.
 */
#include "model/encoding.hpp"

#include <algorithm>
#include <numeric>
#include <variant>

#include "korva_free/errors.hpp"
#include "model/imputation.hpp"
#include "platform/table/numeric_coercion.hpp"

namespace korva_free::model {

namespace {

// Returns a reference into the caller's optional, so it stays valid only as long as that optional
// holds the encoder.
const TargetEncoderWrapper& encoder_of(const std::optional<TargetEncoderWrapper>& fitted_encoder) {
    if (!fitted_encoder) throw AttributeError("the model has categorical predictors but no fitted encoder");
    return *fitted_encoder;
}

}  // namespace

Table stored_predictors(const Table& training_table) {
    // The column count is unsigned: without this check, n_cols() - 3 would wrap to a huge size for
    // a smaller table. Exactly three columns pass and select no predictors.
    if (training_table.n_cols() < 3)
        throw ValueError("the training table needs a leaf column, the predictors, the target and the fits");
    std::vector<std::size_t> positions(training_table.n_cols() - 3);
    // Counting starts at 1 to skip the leaf column: six columns give positions 1, 2 and 3 and
    // leave out 0, 4 and 5.
    std::iota(positions.begin(), positions.end(), std::size_t{1});
    return training_table.select(positions);
}

CoercedColumns coerce_text_columns(const Table& X, const std::optional<std::vector<int>>& catvar) {
    // Starts from a full copy, so columns that are not converted keep their kind and position. The
    // loop reads from X and writes to out.X, so replacing a column never touches the one being
    // read.
    CoercedColumns out{X, {}};
    for (std::size_t j = 0; j < X.n_cols(); ++j) {
        const Column& column = X.column(j);
        if (column.kind() != Column::Kind::Text || is_categorical(static_cast<Eigen::Index>(j), catvar)) continue;
        out.X.set_column(j, column.to_numeric());
        out.converted.push_back(column.name());
    }
    return out;
}

Table read_as_fit(const KORVAState& state, const Table& x) {
    return state.check_data ? coerce_text_columns(x, state.catvar).X : x;
}

Table encode_as_fit(const KORVAState& state, const Table& x) {
    return encode_query(read_as_fit(state, x), state.catvar, state.fitted_encoder);
}

Eigen::VectorXd encode_as_fit(const KORVAState& state, const Series& row) {
    const Column& cells = row.values();
    if (!state.check_data || cells.kind() != Column::Kind::Text)
        return encode_query(row, state.catvar, state.fitted_encoder);
    std::vector<TextCell> read = cells.cells();
    // Cell j of a row is predictor j, so j can be checked against catvar. Only cells that hold a
    // string are reread; the others stay as they are in the copy.
    for (std::size_t j = 0; j < read.size(); ++j)
        if (std::holds_alternative<std::string>(read[j]) && !is_categorical(static_cast<Eigen::Index>(j), state.catvar)) read[j] = cells.number(j);
    return encode_query(Series(Column::text(cells.name(), std::move(read)), row.index()), state.catvar,
                        state.fitted_encoder);
}

Table encode_query(const Table& x, const std::optional<std::vector<int>>& catvar,
                   const std::optional<TargetEncoderWrapper>& fitted_encoder) {
    // The test is whether catvar is set, not whether it lists a column: an empty list still needs
    // the encoder.
    if (catvar) return encoder_of(fitted_encoder).transform(x);
    return table::numeric_table(x, table::Coercion::strict);
}

Eigen::VectorXd encode_query(const Series& row, const std::optional<std::vector<int>>& catvar,
                             const std::optional<TargetEncoderWrapper>& fitted_encoder) {
    if (catvar) return encoder_of(fitted_encoder).transform(row);
    return table::column_numbers(row.values(), table::Coercion::strict);
}

Eigen::VectorXd encode_query(const Eigen::VectorXd& row, const std::optional<std::vector<int>>& catvar,
                             const std::optional<TargetEncoderWrapper>& fitted_encoder) {
    if (catvar) return encoder_of(fitted_encoder).transform(row);
    return row;
}

EncodedTrainingData get_X_encoded(const std::optional<Table>& training_table,
                                  const std::optional<std::vector<int>>& catvar,
                                  const std::optional<TargetEncoderWrapper>& fitted_encoder,
                                  const std::optional<Table>& x_original, const std::optional<Table>& x2_original) {
    if (!training_table) throw AttributeError("the model has no training table: call fit first");
    Table predictors = stored_predictors(*training_table);
    // Members are initialised in the order written, so X_encoded is computed from predictors
    // before X_train_copy moves them away.
    EncodedTrainingData out{.X_encoded = encode_query(predictors, catvar, fitted_encoder),
                            .x = std::nullopt,
                            .x2 = std::nullopt,
                            .X_train_copy = std::move(predictors)};
    if (!x_original) return out;
    out.x = encode_query(*x_original, catvar, fitted_encoder);
    if (x2_original) out.x2 = encode_query(*x2_original, catvar, fitted_encoder);
    return out;
}

EncodedTrainingData get_X_encoded(const KORVAState& state, const std::optional<Table>& x_original,
                                  const std::optional<Table>& x2_original) {
    return get_X_encoded(state.df_Leaf_X_train_original_Y_Yhat, state.catvar, state.fitted_encoder, x_original,
                         x2_original);
}

}  // namespace korva_free::model
