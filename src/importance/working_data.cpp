/*
 * Gathers the training data and the rows to score from a fitted state and the caller's options.
 * The state is checked before it is read, then the training part is filled in, and only then are
 * the caller's rows considered, falling back to the training rows when there are none. Caller rows
 * are checked for width before encoding and for length and missing values after it, so a failure
 * names the first condition that does not hold. Filling missing values is a separate, later step
 * in filled_rows.
 */
#include "importance/working_data.hpp"

#include "korva_free/errors.hpp"
#include "model/encoding.hpp"
#include "model/imputation.hpp"
#include "model/predictor_names.hpp"

namespace korva_free::importance {
namespace {

// The caller's rows as training encoded its predictors: categorical columns through the fitted
// encoder, every column as floats.
Eigen::MatrixXd encoded_rows(const KORVAState& state, const ImportanceRows& X) {
    // A table goes through the query encoder, which takes the categorical names and the fitted
    // encoder itself; a matrix is handled below.
    if (const auto* table = std::get_if<Table>(&X))
        return model::encode_query(*table, state.catvar, state.fitted_encoder).to_matrix();
    const Eigen::MatrixXd& matrix = std::get<Eigen::MatrixXd>(X);
    if (state.catvar && matrix.cols() > 0) {
        // Checked before the dereference on the next line.
        if (!state.fitted_encoder) throw AttributeError("the model has categorical predictors but no fitted encoder");
        return state.fitted_encoder->transform(matrix);
    }
    // Without categorical predictors, or without columns, the matrix is already in its final form.
    return matrix;
}

Eigen::VectorXd target_values(const ImportanceTarget& y) {
    if (const auto* series = std::get_if<Series>(&y)) return series->to_vector();
    return std::get<Eigen::VectorXd>(y);
}

// Prediction fills a missing value only from the training statistics, which a model trained without
// missing values does not have: its predictions of such rows, and every score, would be NaN.
void check_fillable(const KORVAState& state, const WorkingData& d) {
    // With statistics at hand missing values are allowed here and remain in X_ until filled_rows
    // replaces them.
    if (state.stat_vals) return;
    std::string names;
    // Goes through all columns before failing, so that the message lists every affected predictor,
    // as in "a, b". It relies on colnamesX having one name per column of X_, which the width check
    // ensures.
    for (Eigen::Index j = 0; j < d.X_.cols(); ++j)
        if (d.X_.col(j).array().isNaN().any())
            names += (names.empty() ? "" : ", ") + d.colnamesX[static_cast<std::size_t>(j)];
    if (!names.empty())
        throw ValueError("X has missing values the model cannot fill, as it was trained without missing values: " +
                         names + ".");
}

// Reads the width from the raw input, so a mismatch is reported before the encoder sees the rows.
Eigen::Index column_count(const ImportanceRows& X) {
    if (const auto* table = std::get_if<Table>(&X)) return static_cast<Eigen::Index>(table->n_cols());
    return std::get<Eigen::MatrixXd>(X).cols();
}

}  // namespace

WorkingData working_data(const KORVAState& state, const ImportanceOptions& options) {
    // Compares presence only: both or neither may be given.
    if (options.X.has_value() != options.y.has_value()) throw ValueError("X and y must be given together");
    if (!state.colnamesX) throw AttributeError("importance needs a fitted model: it has no predictor names yet");
    model::check_predictor_names(state);
    if (!state.df_Leaf_X_train_original_Y_Yhat) throw AttributeError("the model has no training table: call fit first");
    WorkingData d;
    d.colnamesX = *state.colnamesX;
    d.X_encoded = model::get_X_encoded(state).X_encoded;
    d.X_train = d.X_encoded.to_matrix();
    const Table& training = *state.df_Leaf_X_train_original_Y_Yhat;
    // The target is read by position, as the last column but one: index 5 in a table of 7. Any
    // change to the column layout of the training table must be matched here.
    d.y_train = training.column(training.n_cols() - 2).to_vector();
    // The training rows skip the checks below, which concern only what the caller supplied.
    if (!options.X) {
        d.X_ = d.X_train;
        d.y_ = d.y_train;
        return d;
    }
    const Eigen::Index p = static_cast<Eigen::Index>(d.colnamesX.size()), given = column_count(*options.X);
    if (given != p && given != 0)
        throw ValueError("X has " + std::to_string(given) + " columns, but the model was fitted on " + std::to_string(p) +
                         " features");
    d.y_ = target_values(*options.y);
    // X_ stays 0 × 0 while y_ keeps its values, so this return must come before the length
    // comparison, which would reject the pair.
    if (given == 0) return d;  // no columns: nothing to encode
    d.X_ = encoded_rows(state, *options.X);
    if (d.y_.size() != d.X_.rows())
        throw ValueError("y has " + std::to_string(d.y_.size()) + " values, but X has " + std::to_string(d.X_.rows()) +
                         " rows");
    // Needs both colnamesX and the encoded X_, hence its place at the end.
    check_fillable(state, d);
    return d;
}

Eigen::MatrixXd filled_rows(const KORVAState& state, const WorkingData& d) {
    // The model's statistics are consulted only if some cell is missing; either way the caller
    // receives its own matrix and d is left unchanged.
    return d.X_.array().isNaN().any() ? model::fill_NAs(state, d.X_) : d.X_;
}

}  // namespace korva_free::importance
