#pragma once
// Two utilities for the model's reports: where an observation's values lie in the training
// distribution, in words, and a long table printed as its first and last rows.
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"
#include "korva_free/value.hpp"

namespace korva_free::reports {

struct SizeReport {
    std::vector<Value> sizes_to_report;  // per predictor: "No", a size word, or the observation's value
    std::vector<int> ix_reported;        // reported columns, in the order examined
    std::vector<int> catvars_reported;   // reported categorical columns whose value is present
    int count_j = 0;                     // columns examined
    int counter = 0;                     // columns reported
};

// The mid-distribution position of x in a sample: the mean of the shares strictly below x and at or
// below x (as the empirical CDF evaluated from the left and from the right).
double mid_distribution_position(const Eigen::VectorXd& sample, double x);

// The size word of a position: "very large" above 0.9, "large" above 0.6, "intermediate" above 0.4,
// "small" above 0.1, else "very small".
std::string size_word(double q);

// Describes the observation `x_original` (values by column position, categories as their labels,
// missing as None or NaN) over the columns `non_constant_ix` of a leaf. A column is reported when it
// is tested on the observation's path (`feat_ix_in_path`, needed when the model's tree_depth is above
// 0) or when its p-value in `df_out` (row count_j, column 3) is below `pval`. A reported categorical
// column (or a missing value) reports the value itself; a numeric one its size word over the
// training column of `X_train_noNAs`. ValueError when the path is needed but absent.
SizeReport size_reporter(const KORVAState& state, double pval, int p, const std::vector<int>& non_constant_ix,
                         const Table& df_out, const std::vector<Value>& x_original,
                         const Eigen::MatrixXd& X_train_noNAs,
                         const std::optional<std::vector<int>>& feat_ix_in_path = std::nullopt);

// The whole table when it has at most head_rows + tail_rows rows; otherwise its first head_rows rows,
// "\n[N more rows...]\n" between empty lines, and its last tail_rows rows without the header. Each
// printed piece ends with a line break. ValueError for a negative row count.
std::string truncated_table_text(const Table& df, int head_rows = 10, int tail_rows = 10);

}  // namespace korva_free::reports
