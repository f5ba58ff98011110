/*
 * Decides which features matter to a predictor and builds the row orders and correlations used to
 * perturb them. The functions share no state. Both orders are index vectors in which entry i names
 * the source row for row i, so they can be applied to a raw column and to its standardised twin
 * alike.
 */
#include "importance/perturbation_primitives.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "korva_free/errors.hpp"
#include "platform/stats/correlation.hpp"

namespace korva_free::importance {
namespace {

void check_same_shape(const Eigen::MatrixXd& pred, const Eigen::MatrixXd& baseline) {
    if (pred.rows() != baseline.rows() || pred.cols() != baseline.cols())
        throw ValueError("the prediction function returned predictions of another shape for a table of the same size");
}

// Stops at the first move. A NaN difference fails the comparison, so an output that turns missing
// does not count as moved.
bool any_moved(const Eigen::MatrixXd& pred, const Eigen::MatrixXd& baseline, double tol) {
    for (Eigen::Index c = 0; c < pred.cols(); ++c)
        for (Eigen::Index r = 0; r < pred.rows(); ++r)
            if (std::abs(pred(r, c) - baseline(r, c)) > tol) return true;
    return false;
}

}  // namespace

std::vector<bool> detect_used_features(const MatrixPredictor& predict_fn, const Eigen::MatrixXd& X, double tol,
                                       bool /*verbose*/) {
    // Predicted before the row check, so for an empty table an error of the predictor itself comes
    // first.
    const Eigen::MatrixXd baseline = predict_fn(X);
    if (X.rows() == 0) throw ValueError("the prescreen needs at least one row");
    std::vector<bool> mask_used(static_cast<std::size_t>(X.cols()), false);
    Eigen::MatrixXd X_repl = X;
    for (Eigen::Index j = 0; j < X.cols(); ++j) {
        // A column that is already constant stays as it was, so a deterministic predictor reports
        // it unused. If row 0 is missing, the whole column becomes missing.
        X_repl.col(j).setConstant(X(0, j));
        const Eigen::MatrixXd pred = predict_fn(X_repl);
        check_same_shape(pred, baseline);
        mask_used[static_cast<std::size_t>(j)] = any_moved(pred, baseline, tol);
        // Without this the next feature would be tested on a table that still has this one
        // flattened.
        X_repl.col(j) = X.col(j);
    }
    return mask_used;
}

std::vector<Eigen::Index> rank_cyclic_order(const Eigen::VectorXd& col) {
    const Eigen::Index n = col.size();
    std::vector<Eigen::Index> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    if (n < 2) return order;
    // Ascending with NaN after every number; ties keep their row order. Sorting the values beside
    // their rows, with the row as the last key, is stable without an indirect comparison.
    struct Key {
        bool missing;
        double value;
        Eigen::Index row;
    };
    std::vector<Key> keys(static_cast<std::size_t>(n));
    for (Eigen::Index i = 0; i < n; ++i) {
        const bool missing = std::isnan(col(i));
        keys[static_cast<std::size_t>(i)] = {missing, missing ? 0.0 : col(i), i};
    }
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.missing != b.missing) return b.missing;
        if (a.value != b.value) return a.value < b.value;
        return a.row < b.row;
    });
    std::vector<Eigen::Index> sorted_idx(static_cast<std::size_t>(n));
    for (std::size_t r = 0; r < keys.size(); ++r) sorted_idx[r] = keys[r].row;
    std::vector<Eigen::Index> ranks(static_cast<std::size_t>(n));
    // Inverts sorted_idx: it turns "which row stands at rank r" into "which rank has this row".
    for (Eigen::Index r = 0; r < n; ++r) ranks[static_cast<std::size_t>(sorted_idx[static_cast<std::size_t>(r)])] = r;
    const Eigen::Index k = n / 2;
    // For [30, 10, 20] the sorted rows are [1, 2, 0], the ranks [2, 0, 1] and k = 1, so order is
    // [1, 2, 0] and the column becomes [10, 20, 30]. As 0 < k < n no row picks itself, though tied
    // values can still leave a cell unchanged.
    for (Eigen::Index i = 0; i < n; ++i)
        order[static_cast<std::size_t>(i)] = sorted_idx[static_cast<std::size_t>((ranks[static_cast<std::size_t>(i)] + k) % n)];
    return order;
}

Eigen::VectorXd cyclic_permutation_column(const Eigen::VectorXd& col) { return col(rank_cyclic_order(col)); }

std::vector<Eigen::Index> half_length_rotation(Eigen::Index n) {
    std::vector<Eigen::Index> perm(static_cast<std::size_t>(n));
    // The remainder of a negative number is negative in C++, hence the added n: for n = 5 and i =
    // 0, −2 becomes 3. With n = 0 the loop body, and so the division, is never reached.
    for (Eigen::Index i = 0; i < n; ++i) perm[static_cast<std::size_t>(i)] = ((i - n / 2) % n + n) % n;
    return perm;
}

std::optional<Eigen::MatrixXd> compute_correlations(const std::optional<std::string>& corr_method,
                                                    const Eigen::MatrixXd& Z) {
    if (!corr_method) return std::nullopt;
    Eigen::MatrixXd corr = stats::correlation_matrix(Z, stats::correlation_method(*corr_method));
    // Removes each feature's correlation with itself, which would otherwise pass a tolerance below
    // 1.
    corr.diagonal().setZero();
    return corr;
}

}  // namespace korva_free::importance
