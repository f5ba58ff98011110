/*
 * Scores held-out predictions as an error ratio, 0 for a perfect fit and 1 for one no better than
 * the test mean, and reduces tables of such ratios column by column. NaN marks a cell without a
 * score: nanMatrix starts from it, the column statistics skip it and R2_table carries it through.
 */
#include "validation/fold_score.hpp"

#include <cmath>
#include <limits>
#include <vector>

#include "korva_free/errors.hpp"
#include "model/shared_routines.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/stats/descriptive.hpp"

namespace korva_free::validation {

double flat_cv_score(const Eigen::VectorXd& truey, const Eigen::VectorXd& estimatedy) {
    if (truey.size() != estimatedy.size())
        throw ValueError("operands could not be broadcast together with shapes (" + std::to_string(truey.size()) +
                         ",) (" + std::to_string(estimatedy.size()) + ",)");
    // Far from unit spread the sums of squares would under- or overflow ("Constant y vector" for a
    // target of spread 1e-300, NaN beyond 1e154); the ratio is the same for both scaled by a power of two.
    if (const int e = model::spread_exponent(truey); e != 0)
        return flat_cv_score(truey * std::ldexp(1.0, e), estimatedy * std::ldexp(1.0, e));
    const Eigen::Index n = truey.size();
    // Stored as a real vector because the pairwise sum reads it through a pointer; the same buffer
    // is reused for SST once SSE has been taken.
    Eigen::VectorXd squares = (truey - estimatedy).array().square();
    const double SSE = linalg::pairwise_sum(squares.data(), n);
    const double mean = linalg::pairwise_sum(truey.data(), n) / static_cast<double>(n);
    squares = (truey.array() - mean).square();
    const double SST = linalg::pairwise_sum(squares.data(), n);
    if (SST == 0.0 && n > 1) throw ValueError("Constant y vector");
    // Targets 1, 2, 3 with predictions 1, 2, 4 give 1 / 2 = 0.5.
    return SSE / SST;
}

double cv_score(const Table& truey, const Eigen::MatrixXd& estimatedy) { return cv_score(truey.to_matrix(), estimatedy); }

Eigen::MatrixXd nanMatrix(Eigen::Index n, Eigen::Index p) {
    return Eigen::MatrixXd::Constant(n, p, std::numeric_limits<double>::quiet_NaN());
}

Eigen::VectorXd column_means(const Eigen::MatrixXd& table) {
    Eigen::VectorXd out(table.cols());
    for (Eigen::Index j = 0; j < table.cols(); ++j) out[j] = stats::nanmean(table.col(j));
    return out;
}

Eigen::VectorXd column_spreads(const Eigen::MatrixXd& table) {
    Eigen::VectorXd out(table.cols());
    for (Eigen::Index j = 0; j < table.cols(); ++j) out[j] = stats::nanstd(table.col(j), 0);
    return out;
}

Eigen::VectorXi present_counts(const Eigen::MatrixXd& table) {
    Eigen::VectorXi out(table.cols());
    // NaN never equals itself, so the comparison holds exactly for the present cells.
    for (Eigen::Index j = 0; j < table.cols(); ++j) out[j] = static_cast<int>((table.col(j).array() == table.col(j).array()).count());
    return out;
}

double present_min(const Eigen::Ref<const Eigen::VectorXd>& v) {
    // Comparisons with NaN are false, so `!(x >= smallest)` accepts the first present value.
    // Starting from a number instead would lose the NaN result for an empty or all-NaN vector.
    double smallest = std::numeric_limits<double>::quiet_NaN();
    for (const double x : v)
        if (x == x && !(x >= smallest)) smallest = x;
    return smallest;
}

Eigen::MatrixXd R2_table(const Eigen::MatrixXd& errors) { return (1.0 - errors.array()).matrix(); }

}  // namespace korva_free::validation
