#pragma once
// Column statistics for imputation and the filling of missing values from them. The model keeps one
// statistic per column it fills (`stat_vals`): every column without categorical predictors, otherwise
// one per non-categorical column in ascending position (entry k belongs to column non_categ_cols[k]).
#include <Eigen/Core>
#include <optional>
#include <string_view>
#include <vector>

#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::model {

// Whether the column at `column` is one of the categorical predictors listed in `catvar`.
bool is_categorical(Eigen::Index column, const std::optional<std::vector<int>>& catvar);

// One statistic per processed column of X: all columns when `catvar` is none, otherwise those whose
// positions are not in `catvar`, ascending. `stat` (any case): median, mean, mode (smallest of the
// most frequent), sd (population), min, max, each of the present values; anything else raises
// ValueError "stat must be one of {median, mean, mode, sd, min, max}" at the first processed column.
// A column without present values gives NaN, or ValueError for min and max.
Eigen::VectorXd get_col_stat(const Eigen::MatrixXd& X, const std::optional<std::vector<int>>& catvar,
                             std::string_view stat = "median");

// X with its missing entries filled from `stat_vals`; categorical columns are left as they are. When
// the training predictors had no missing value (`has_NAs` false) or X has none, X comes back unchanged.
// X is never modified. ValueError when a column to fill has no entry in `stat_vals`; AttributeError
// when `has_NAs` is set but `stat_vals` is not.
Eigen::MatrixXd fill_NAs(const Eigen::MatrixXd& X, const std::optional<std::vector<int>>& catvar,
                         const std::vector<int>& non_categ_cols, bool has_NAs,
                         const std::optional<Eigen::VectorXd>& stat_vals);
// One row, filled the same way.
Eigen::VectorXd fill_NAs_row(const Eigen::VectorXd& row, const std::optional<std::vector<int>>& catvar,
                             const std::vector<int>& non_categ_cols, bool has_NAs,
                             const std::optional<Eigen::VectorXd>& stat_vals);
// One row given as a vector or any vector expression (X.row(i)): a vector comes back.
template <class Derived>
    requires(Derived::IsVectorAtCompileTime == 1)
Eigen::VectorXd fill_NAs(const Eigen::MatrixBase<Derived>& row, const std::optional<std::vector<int>>& catvar,
                         const std::vector<int>& non_categ_cols, bool has_NAs,
                         const std::optional<Eigen::VectorXd>& stat_vals) {
    return fill_NAs_row(row, catvar, non_categ_cols, has_NAs, stat_vals);
}
// A numeric table's values, filled (ValueError for a text that is not a number).
Eigen::MatrixXd fill_NAs(const Table& X, const std::optional<std::vector<int>>& catvar,
                         const std::vector<int>& non_categ_cols, bool has_NAs,
                         const std::optional<Eigen::VectorXd>& stat_vals);
// The same filling done on X itself, for callers that own a scratch matrix.
void fill_NAs_in_place(Eigen::MatrixXd& X, const std::optional<std::vector<int>>& catvar,
                       const std::vector<int>& non_categ_cols, bool has_NAs,
                       const std::optional<Eigen::VectorXd>& stat_vals);

// The same operations reading the model's fitted state: `catvar`, and for filling `non_categ_cols`,
// whether `df_NAs` is set and `stat_vals`.
Eigen::VectorXd get_col_stat(const KORVAState& state, const Eigen::MatrixXd& X, std::string_view stat = "median");
Eigen::MatrixXd fill_NAs(const KORVAState& state, const Eigen::MatrixXd& X);
Eigen::VectorXd fill_NAs(const KORVAState& state, const Eigen::VectorXd& row);
Eigen::MatrixXd fill_NAs(const KORVAState& state, const Table& X);

}  // namespace korva_free::model
