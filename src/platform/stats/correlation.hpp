#pragma once
// Correlations with pandas 1.5's DataFrame.corr(method) semantics (min_periods=1): every column pair
// is taken over the rows where both values are finite (NaN and ±inf count as missing), and a pair
// without variation on those rows (a constant column, fewer than two rows) gives NaN.
// - pearson: pandas' one-pass (Welford) moments, in its order of operations;
// - spearman: Pearson of average ranks, the ranks taken per pair over the shared rows (pandas keeps
//   each column's own ranks, which count its infinite entries, when both columns miss the same rows);
// - kendall: tau-b as scipy.stats.kendalltau; the diagonal is 1 for any column with a finite value.
#include <string_view>

#include "platform/stats/descriptive.hpp"

namespace korva_free::stats {

enum class CorrelationMethod { pearson, spearman, kendall };

// The method named "pearson", "spearman" or "kendall"; any other text is a ValueError with pandas'
// message "method must be either 'pearson', 'spearman', 'kendall', or a callable, '<text>' was supplied".
CorrelationMethod correlation_method(std::string_view name);

// The k x k matrix of the columns of X (rows are observations), symmetric.
Eigen::MatrixXd correlation_matrix(const Eigen::MatrixXd& X, CorrelationMethod method);

// The correlation of two equally long vectors: entry (0, 1) of correlation_matrix([x y], method).
// ValueError when the lengths differ.
double correlation(const ConstVectorRef& x, const ConstVectorRef& y, CorrelationMethod method);

}  // namespace korva_free::stats
