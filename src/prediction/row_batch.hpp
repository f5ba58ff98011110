#pragma once
// New rows as the descent reads them: numbers in training column order, categorical columns encoded.
// A row whose cells cannot be read (a text that is not a number in a numeric column, a failing
// encoder) is marked and predicts NaN, while the other rows are read as usual.
#include <Eigen/Core>
#include <vector>

#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::prediction {

struct RowBatch {
    Eigen::MatrixXd values;        // one row per sample; an unreadable row holds NaN
    std::vector<char> unreadable;  // 1 for a row that could not be read
};

// Raw rows through the model's encoder when it has categorical predictors, else their numbers.
RowBatch encoded_rows(const KORVAState& state, const Table& X);
RowBatch encoded_rows(const KORVAState& state, const Eigen::MatrixXd& X);
// Rows that are already encoded: their numbers.
RowBatch numeric_rows(const Table& X);

// The whole table at once, for the paths that let errors reach the caller.
Eigen::MatrixXd encoded_values(const KORVAState& state, const Table& X);
Eigen::MatrixXd encoded_values(const KORVAState& state, const Eigen::MatrixXd& X);

}  // namespace korva_free::prediction
