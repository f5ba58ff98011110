/*
 * Turns rows into a matrix of numbers, either in one piece, where a failure reaches the caller, or
 * as a batch that marks the rows that failed. The batch functions differ in the reader they hand
 * to one shared routine. For encoded rows that reader is the one-piece function itself, so both
 * routes apply the same conversion.
 */
#include "prediction/row_batch.hpp"

#include <functional>
#include <limits>
#include <stdexcept>

#include "korva_free/errors.hpp"
#include "model/encoding.hpp"
#include "platform/table/numeric_coercion.hpp"

namespace korva_free::prediction {

namespace {

// `read` maps a block of rows to its matrix of numbers. Read at once when every row can be read;
// otherwise row by row, so that one bad row costs only itself.
template <class Rows, class TakeRow, class Read>
RowBatch read_rows(const Rows& X, Eigen::Index rows, Eigen::Index cols, const TakeRow& take_row, const Read& read) {
    RowBatch batch{.values = Eigen::MatrixXd(rows, cols),
                   .unreadable = std::vector<char>(static_cast<std::size_t>(rows), 0)};
    try {
        // The assignment happens only once read has returned, so a throw leaves the presized
        // matrix in place for the loop below to fill.
        batch.values = read(X);
        return batch;
    } catch (const std::exception&) {
    }
    // If row 1 of 3 is bad, the full read throws, rows 0 and 2 are then read singly, and
    // `unreadable` ends as 0, 1, 0.
    for (Eigen::Index r = 0; r < rows; ++r) {
        try {
            batch.values.row(r) = read(take_row(r)).row(0);
        } catch (const std::exception&) {
            // Missing values are allowed in readable rows too, so NaN alone cannot identify a
            // failed row; the flag does.
            batch.values.row(r).setConstant(std::numeric_limits<double>::quiet_NaN());
            batch.unreadable[static_cast<std::size_t>(r)] = 1;
        }
    }
    return batch;
}

RowBatch read_table(const Table& X, const std::function<Eigen::MatrixXd(const Table&)>& read) {
    return read_rows(
        X, static_cast<Eigen::Index>(X.n_rows()), static_cast<Eigen::Index>(X.n_cols()),
        [&](Eigen::Index r) { return X.take_rows({static_cast<std::size_t>(r)}); }, read);
}

}  // namespace

Eigen::MatrixXd encoded_values(const KORVAState& state, const Table& X) {
    return table::table_numbers(model::encode_as_fit(state, X), table::Coercion::strict);
}

Eigen::MatrixXd encoded_values(const KORVAState& state, const Eigen::MatrixXd& X) {
    // Without categorical predictors the matrix already holds the final numbers and is returned
    // unchanged.
    if (!state.catvar) return X;
    if (!state.fitted_encoder) throw AttributeError("the model has categorical predictors but no fitted encoder");
    return state.fitted_encoder->transform(X);
}

RowBatch encoded_rows(const KORVAState& state, const Table& X) {
    return read_table(X, [&](const Table& rows) { return encoded_values(state, rows); });
}

RowBatch encoded_rows(const KORVAState& state, const Eigen::MatrixXd& X) {
    // The row is copied into a matrix of one row, so the same reader serves both the full input
    // and a single row.
    return read_rows(
        X, X.rows(), X.cols(), [&](Eigen::Index r) { return Eigen::MatrixXd(X.row(r)); },
        [&](const Eigen::MatrixXd& rows) { return encoded_values(state, rows); });
}

RowBatch numeric_rows(const Table& X) {
    return read_table(X, [](const Table& rows) { return table::table_numbers(rows, table::Coercion::strict); });
}

}  // namespace korva_free::prediction
