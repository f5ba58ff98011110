#pragma once
// The primitives the importance engine perturbs with: the used-feature prescreen, the rank-cyclic
// permutation and the half-length rotation of a column, and the feature correlation matrix.
#include <Eigen/Core>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace korva_free::importance {

// A prediction function with one row of outputs per input row (one column for plain predictions).
using MatrixPredictor = std::function<Eigen::MatrixXd(const Eigen::MatrixXd&)>;

// Feature j counts as used when setting its whole column to its row-0 value moves some output by
// strictly more than `tol` (a NaN difference never does). p + 1 calls of `predict_fn`, on one working
// copy of X whose column j is overwritten and restored. `verbose` prints nothing. ValueError for a
// table without rows or a prediction whose shape changes between calls.
std::vector<bool> detect_used_features(const MatrixPredictor& predict_fn, const Eigen::MatrixXd& X,
                                       double tol = 1e-16, bool verbose = false);

// The row order of the rank-cyclic permutation: row i receives the value standing n/2 places above
// its own in the ascending order of `col` (NaN last, equal values in row order), wrapping round. No
// row keeps its place when n ≥ 2; n < 2 gives the identity.
std::vector<Eigen::Index> rank_cyclic_order(const Eigen::VectorXd& col);
// The column permuted by that order: a new vector of the same values.
Eigen::VectorXd cyclic_permutation_column(const Eigen::VectorXd& col);

// The half-length rotation: entry i is (i − n/2) mod n, so n = 5 gives [3, 4, 0, 1, 2].
std::vector<Eigen::Index> half_length_rotation(Eigen::Index n);

// The pairwise correlations of the columns of Z by `corr_method` ("pearson", "kendall" or
// "spearman"; each pair over the rows where both are finite, NaN for a pair without variation) with
// a zero diagonal; none when there is no method. ValueError for an unknown method name.
std::optional<Eigen::MatrixXd> compute_correlations(const std::optional<std::string>& corr_method,
                                                    const Eigen::MatrixXd& Z);

}  // namespace korva_free::importance
