/*
 * Computes one statistic per non-categorical column and writes it over missing (NaN) entries.
 * get_col_stat builds the statistics, and fill_NAs_in_place does the filling for all the fill_NAs
 * variants, which first copy or convert their input. The two sides agree by position alone: with
 * catvar set, entry k belongs to column non_categ_cols[k], otherwise entry j belongs to column j.
 * The overloads on the state pass the model's fields along and take a set df_NAs as the sign that
 * training had missing values.
 */
#include "model/imputation.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "korva_free/errors.hpp"
#include "platform/stats/descriptive.hpp"
#include "platform/stats/quantiles.hpp"
#include "platform/table/numeric_coercion.hpp"
#include "platform/text/text.hpp"

namespace korva_free::model {

namespace {

using ColumnStat = double (*)(const stats::ConstVectorRef&);

// column_stat hands out pointers to one-argument functions, so this wrapper fixes the second
// argument of nanstd. With 0 the divisor is n, not n - 1: the values 1 and 3 give 1, not 1.41.
double population_sd(const stats::ConstVectorRef& x) { return stats::nanstd(x, 0); }

// Compares exactly, so the name must already be lower-case; get_col_stat sees to that.
ColumnStat column_stat(const std::string& stat) {
    if (stat == "median") return stats::nanmedian;
    if (stat == "mean") return stats::nanmean;
    if (stat == "mode") return stats::mode;
    if (stat == "sd") return population_sd;
    if (stat == "min") return stats::nanmin;
    if (stat == "max") return stats::nanmax;
    throw ValueError("stat must be one of {median, mean, mode, sd, min, max}");
}

bool has_missing(const Eigen::Ref<const Eigen::MatrixXd>& X) { return X.array().isNaN().any(); }

// Sets the missing entries of column `column` to `value`.
void fill_column(Eigen::MatrixXd& X, Eigen::Index column, double value) {
    for (Eigen::Index r = 0; r < X.rows(); ++r)
        if (std::isnan(X(r, column))) X(r, column) = value;
}

// k is the position in stat_vals and column the position in the matrix. They differ once a
// categorical column comes earlier; column serves only the error text.
double stat_for(const Eigen::VectorXd& stat_vals, std::size_t k, Eigen::Index column) {
    if (k >= static_cast<std::size_t>(stat_vals.size()))
        throw ValueError("no imputation statistic for column " + std::to_string(column) + ": stat_vals has " +
                         std::to_string(stat_vals.size()) + " entries");
    return stat_vals[static_cast<Eigen::Index>(k)];
}

}  // namespace

bool is_categorical(Eigen::Index column, const std::optional<std::vector<int>>& catvar) {
    return catvar && std::find(catvar->begin(), catvar->end(), column) != catvar->end();
}

Eigen::VectorXd get_col_stat(const Eigen::MatrixXd& X, const std::optional<std::vector<int>>& catvar,
                             std::string_view stat) {
    const std::string name = text::lower_case(stat);
    std::vector<double> values;
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        if (is_categorical(j, catvar)) continue;
        // The name is looked up inside the loop, so when every column is categorical even an
        // unknown name raises nothing and the result is empty.
        values.push_back(column_stat(name)(X.col(j)));
    }
    // The map only views values; building the returned vector copies the numbers before values is
    // destroyed.
    return Eigen::Map<const Eigen::VectorXd>(values.data(), static_cast<Eigen::Index>(values.size()));
}

void fill_NAs_in_place(Eigen::MatrixXd& X, const std::optional<std::vector<int>>& catvar,
                       const std::vector<int>& non_categ_cols, bool has_NAs,
                       const std::optional<Eigen::VectorXd>& stat_vals) {
    // This comes before the stat_vals check, so absent statistics are an error only when there is
    // something to fill. NaN in a query stays NaN if training had none. has_missing looks at
    // categorical columns too, although these are not filled.
    if (!has_NAs || !has_missing(X)) return;
    if (!stat_vals) throw AttributeError("stat_vals is not set although the training predictors had missing values");
    if (!catvar) {
        // Only columns with a gap look up their statistic, so a short stat_vals raises an error
        // only if a column beyond its end has a missing entry.
        for (Eigen::Index j = 0; j < X.cols(); ++j)
            if (X.col(j).array().isNaN().any()) fill_column(X, j, stat_for(*stat_vals, static_cast<std::size_t>(j), j));
        return;
    }
    // Here each listed column needs a statistic, even one without gaps. With four columns and
    // catvar {1}, non_categ_cols is {0, 2, 3} and column 2 is filled from entry 1. An error midway
    // leaves the earlier columns of X already filled.
    for (std::size_t k = 0; k < non_categ_cols.size(); ++k) {
        const Eigen::Index j = non_categ_cols[k];
        if (j < 0 || j >= X.cols())
            throw ValueError("non-categorical column " + std::to_string(j) + " is out of range for a matrix of " +
                             std::to_string(X.cols()) + " columns");
        fill_column(X, j, stat_for(*stat_vals, k, j));
    }
}

Eigen::MatrixXd fill_NAs(const Eigen::MatrixXd& X, const std::optional<std::vector<int>>& catvar,
                         const std::vector<int>& non_categ_cols, bool has_NAs,
                         const std::optional<Eigen::VectorXd>& stat_vals) {
    Eigen::MatrixXd out = X;
    fill_NAs_in_place(out, catvar, non_categ_cols, has_NAs, stat_vals);
    return out;
}

Eigen::VectorXd fill_NAs_row(const Eigen::VectorXd& row, const std::optional<std::vector<int>>& catvar,
                             const std::vector<int>& non_categ_cols, bool has_NAs,
                             const std::optional<Eigen::VectorXd>& stat_vals) {
    // Laid out as a matrix of one row, entry j of the row becomes column j, and the column
    // positions of the filling apply unchanged.
    Eigen::MatrixXd as_matrix = row.transpose();
    fill_NAs_in_place(as_matrix, catvar, non_categ_cols, has_NAs, stat_vals);
    return as_matrix.row(0).transpose();
}

Eigen::MatrixXd fill_NAs(const Table& X, const std::optional<std::vector<int>>& catvar,
                         const std::vector<int>& non_categ_cols, bool has_NAs,
                         const std::optional<Eigen::VectorXd>& stat_vals) {
    // All columns are read as numbers before any filling, categorical ones included, so the table
    // must already be encoded if those hold text.
    Eigen::MatrixXd out = table::table_numbers(X, table::Coercion::strict);
    fill_NAs_in_place(out, catvar, non_categ_cols, has_NAs, stat_vals);
    return out;
}

Eigen::VectorXd get_col_stat(const KORVAState& state, const Eigen::MatrixXd& X, std::string_view stat) {
    return get_col_stat(X, state.catvar, stat);
}

Eigen::MatrixXd fill_NAs(const KORVAState& state, const Eigen::MatrixXd& X) {
    return fill_NAs(X, state.catvar, state.non_categ_cols, state.df_NAs.has_value(), state.stat_vals);
}

Eigen::VectorXd fill_NAs(const KORVAState& state, const Eigen::VectorXd& row) {
    // A vector matches the template for vector expressions better than the matrix overload, which
    // would need a conversion. The call therefore ends in fill_NAs_row and gives a vector back.
    return fill_NAs(row, state.catvar, state.non_categ_cols, state.df_NAs.has_value(), state.stat_vals);
}

Eigen::MatrixXd fill_NAs(const KORVAState& state, const Table& X) {
    return fill_NAs(X, state.catvar, state.non_categ_cols, state.df_NAs.has_value(), state.stat_vals);
}

}  // namespace korva_free::model
