/*
 * Stores a centred training part in one of two forms, fixed at construction, and answers path and
 * refit requests from it. Either gram_ or X_c_ is filled, and the methods branch on which one is
 * present, while y_c_ serves both. Active sets index the full columns, whereas the coefficients
 * returned by refit and relaxed_path follow the order of the active list. raw_intercept and
 * sparse_predictions expect that same pairing, and together they carry a centred fit over to raw
 * test rows.
 */
#include "estimators/sarvo/sarvo_training.hpp"

#include <cassert>

#include "estimators/sarvo/sarvo_cv.hpp"
#include "estimators/turbosolve/turbosolve_detail.hpp"

namespace korva_free::estimators {

namespace {

// The inequality is strict, so a square problem stays in rows form.
bool gram_variant(const SarvoSolverChoice& choice, Eigen::Index n, Eigen::Index p) {
    return choice.path == SarvoSolverChoice::Path::coordinate_descent && n > p;
}

}  // namespace

CentredTraining CentredTraining::of_rows(const Eigen::MatrixXd& X, const learn::RowSelection& rows,
                                         const Eigen::RowVectorXd& X_mean, Eigen::VectorXd y_c,
                                         const SarvoSolverChoice& choice, learn::CentredGramBuilder& builder) {
    CentredTraining part;
    // The size test counts the selected rows, not those of X: 96 rows chosen from 120, with 100
    // columns, give the rows form.
    if (gram_variant(choice, rows.size(), X.cols())) {
        part.gram_ = builder.build(X, rows, X_mean, y_c);
        part.X_ = &X;
        part.selection_ = rows;
        part.X_mean_ = X_mean;
    } else {
        part.X_c_ = learn::centred_rows(X, rows, X_mean);
    }
    // The move has to come last, because the Gram build above reads y_c.
    part.y_c_ = std::move(y_c);
    return part;
}

// Never forms a Gram system, even for more rows than columns, so later calls solve on rows by the
// path in their choice.
CentredTraining CentredTraining::of_centred(Eigen::MatrixXd X_c, Eigen::VectorXd y_c) {
    assert(X_c.rows() == y_c.size() && "one target per row");
    CentredTraining part;
    part.X_c_ = std::move(X_c);
    part.y_c_ = std::move(y_c);
    return part;
}

Eigen::Index CentredTraining::cols() const { return gram_ ? gram_->gram.cols() : X_c_->cols(); }

// X_ and selection_ are set only in the Gram form, so the stored rows must be tested for first.
Eigen::MatrixXd CentredTraining::columns(const std::vector<Eigen::Index>& active) const {
    if (X_c_) return take_columns(*X_c_, active);
    return learn::centred_columns(*X_, *selection_, X_mean_, active);
}

// Requires the Gram form. Selecting columns changes neither the targets nor the row count, so
// y_norm2 and n_rows carry over. For active {1, 4}, block.gram(0, 1) is the full entry (1, 4) and
// block.Xy(1) is the full entry 4.
learn::CentredGram CentredTraining::active_gram(const std::vector<Eigen::Index>& active) const {
    const auto k = static_cast<Eigen::Index>(active.size());
    learn::CentredGram block{Eigen::MatrixXd(k, k), Eigen::VectorXd(k), gram_->y_norm2, gram_->n_rows};
    for (Eigen::Index b = 0; b < k; ++b) {
        const Eigen::Index jb = active[static_cast<std::size_t>(b)];
        for (Eigen::Index a = 0; a < k; ++a) block.gram(a, b) = gram_->gram(active[static_cast<std::size_t>(a)], jb);
        block.Xy(b) = gram_->Xy(jb);
    }
    return block;
}

learn::PathResult CentredTraining::generated_path(const SarvoSolverChoice& choice, double l1_ratio, int n_alphas,
                                                  double tol) const {
    // The namespace qualifier is required: inside the class, the plain name finds this member and
    // hides the free overloads.
    if (gram_) return estimators::generated_path(choice, gram_->system(), l1_ratio, n_alphas, tol);
    return estimators::generated_path(choice, *X_c_, y_c_, l1_ratio, n_alphas, tol);
}

Eigen::VectorXd CentredTraining::refit(const std::vector<Eigen::Index>& active, int verbose) const {
    if (!gram_) return least_squares_refit(columns(active), y_c_, verbose);
    // More rows than columns: turbosolve solves the normal equations of these columns.
    learn::CentredGram block = active_gram(active);
    // The lambda defers gathering the centred columns. They are built only if a diagonal entry is
    // tiny enough to need the underflow check, or if the solve falls back to least squares on the
    // rows.
    return solve_formed_system(std::move(block.gram), std::move(block.Xy),
                               {.fit_intercept = false, .ridge = true, .SSE = false, .verbose = verbose},
                               [&] { return columns(active); }, y_c_);
}

learn::PathResult CentredTraining::relaxed_path(const SarvoSolverChoice& choice, const std::vector<Eigen::Index>& active,
                                                double l1_ratio, const Eigen::VectorXd& coef_init,
                                                const Eigen::VectorXd& alphas, double tol) const {
    const auto k = static_cast<Eigen::Index>(active.size());
    // The choice may differ from the one this part was formed with, so it is tested again with the
    // active count. A working-set choice needs the rows even when a Gram matrix is stored.
    if (gram_ && gram_variant(choice, rows(), k)) {
        const learn::CentredGram block = active_gram(active);
        return explicit_path(block.system(), l1_ratio, coef_init, alphas, tol);
    }
    return explicit_path(choice, columns(active), y_c_, l1_ratio, coef_init, alphas, tol);
}

// Reads only the active columns of X_test; with an empty active set every prediction equals the
// intercept.
Eigen::VectorXd sparse_predictions(const Eigen::Ref<const Eigen::MatrixXd>& X_test,
                                   const std::vector<Eigen::Index>& active, const Eigen::VectorXd& beta_active,
                                   double intercept) {
    Eigen::VectorXd predictions = Eigen::VectorXd::Zero(X_test.rows());
    for (std::size_t k = 0; k < active.size(); ++k) {
        predictions.noalias() += beta_active(static_cast<Eigen::Index>(k)) * X_test.col(active[k]);
    }
    predictions.array() += intercept;
    return predictions;
}

// Follows from (x - Xt_mean) · beta + yt_mean = x · beta + (yt_mean - Xt_mean · beta). With means
// 2 and 5, coefficients 1.5 and -1 and yt_mean 10, shift is 3 - 5 = -2 and the intercept 12. An
// empty active set gives yt_mean.
double raw_intercept(const Eigen::RowVectorXd& Xt_mean, double yt_mean, const std::vector<Eigen::Index>& active,
                     const Eigen::VectorXd& beta_active) {
    double shift = 0.0;
    for (std::size_t k = 0; k < active.size(); ++k) shift += Xt_mean(active[k]) * beta_active(static_cast<Eigen::Index>(k));
    return yt_mean - shift;
}

}  // namespace korva_free::estimators
