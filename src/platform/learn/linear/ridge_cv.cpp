/*
 * Fits ridge regression for one penalty and picks the penalty by cross-validation. ridge_fit
 * centres the data, solves for the slopes and recovers the intercept from the means; RidgeCV::fit
 * calls it for each fold and candidate, averages the test scores, and calls it once more on all
 * rows with the winner. The slopes come from a Cholesky solve, with the SVD taking over when the
 * factorisation fails. predict uses the coefficients of that last fit.
 */
#include "platform/learn/linear/ridge_cv.hpp"

#include <fmt/format.h>

#include <Eigen/Cholesky>
#include <Eigen/SVD>
#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/learn/linear/fold_data.hpp"
#include "platform/learn/protocol/estimator_protocol.hpp"
#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::learn {
namespace {

// Minimum-norm ridge solution through the SVD, the fallback for a singular system.
Eigen::VectorXd ridge_by_svd(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double alpha) {
    const Eigen::BDCSVD<Eigen::MatrixXd> svd(X, Eigen::ComputeThinU | Eigen::ComputeThinV);
    const Eigen::VectorXd& s = svd.singularValues();
    Eigen::VectorXd d = Eigen::VectorXd::Zero(s.size());
    for (Eigen::Index i = 0; i < s.size(); ++i) {
        // Directions with a vanishing singular value keep weight 0, which gives the minimum-norm
        // solution and avoids 0 / 0 when alpha is 0. Otherwise s = 2 and alpha = 1 give 2 / (4 +
        // 1) = 0.4.
        if (s[i] > 1e-15) d[i] = s[i] / (s[i] * s[i] + alpha);
    }
    return svd.matrixV() * (d.asDiagonal() * (svd.matrixU().transpose() * y));
}

// The Cholesky solve on the smaller of X'X + alpha I and XX' + alpha I.
Eigen::VectorXd ridge_slopes(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double alpha) {
    // Both forms give the same slopes for alpha > 0, so the smaller matrix is factorised: 100 rows
    // by 3 columns needs a 3 x 3 system, 5 rows by 1000 columns a 5 x 5 one.
    if (X.cols() <= X.rows()) {
        Eigen::MatrixXd A = X.transpose() * X;
        A.diagonal().array() += alpha;
        const Eigen::LLT<Eigen::MatrixXd> llt(A);
        // The factorisation fails when A is not positive definite, as can happen with alpha = 0
        // and collinear columns; control then falls through to the SVD below.
        if (llt.info() == Eigen::Success) return llt.solve(X.transpose() * y);
    } else {
        Eigen::MatrixXd K = X * X.transpose();
        K.diagonal().array() += alpha;
        const Eigen::LLT<Eigen::MatrixXd> llt(K);
        if (llt.info() == Eigen::Success) return X.transpose() * llt.solve(y);
    }
    return ridge_by_svd(X, y, alpha);
}

// The first best mean score; a NaN mean ranks below every number, and all-NaN picks the first.
std::size_t best_candidate(const Eigen::VectorXd& means) {
    std::size_t best = 0;
    bool found = false;
    for (Eigen::Index i = 0; i < means.size(); ++i) {
        if (std::isnan(means[i])) continue;
        // The strict comparison keeps the earlier candidate on a tie: means of NaN, 0.4, 0.4 give
        // index 1. Until found is set, best is just a placeholder and its mean may be NaN.
        if (!found || means[i] > means[static_cast<Eigen::Index>(best)]) {
            best = static_cast<std::size_t>(i);
            found = true;
        }
    }
    return best;
}

}  // namespace

RidgeFit ridge_fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double alpha, bool fit_intercept) {
    if (X.rows() != y.size()) {
        throw ValueError(fmt::format(
            "Found input variables with inconsistent numbers of samples: [{}, {}]", X.rows(), y.size()));
    }
    if (X.rows() < 1 || X.cols() < 1) {
        throw ValueError(fmt::format("Found array with shape ({}, {}) while at least one sample and one "
                                     "feature are required.",
                                     X.rows(), X.cols()));
    }
    if (!(alpha >= 0.0)) throw ValueError(fmt::format("alpha == {}, must be >= 0.0.", pyfmt::repr(alpha)));
    const detail::CentredData data = detail::centre(X, y, fit_intercept);
    RidgeFit fit;
    fit.coef = ridge_slopes(data.X, data.y, alpha);
    // Centring keeps the intercept out of the penalty, so it is restored afterwards: a mean y of
    // 5, a mean x of 2 and a slope of 1.5 give 5 - 3 = 2.
    fit.intercept = fit_intercept ? data.y_offset - data.X_offset.dot(fit.coef) : 0.0;
    return fit;
}

RidgeCV& RidgeCV::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Folds& folds) {
    detail::check_cv_inputs(X, y, folds);
    if (options_.alphas.empty()) throw ValueError("alphas must hold at least one penalty.");
    for (std::size_t a = 0; a < options_.alphas.size(); ++a) {
        if (!(options_.alphas[a] >= 0.0)) {
            throw ValueError(fmt::format("alphas[{}] == {}, must be >= 0.0.", a, pyfmt::repr(options_.alphas[a])));
        }
    }
    const auto n_candidates = static_cast<Eigen::Index>(options_.alphas.size());
    Eigen::MatrixXd scores(n_candidates, static_cast<Eigen::Index>(folds.size()));
    for (std::size_t f = 0; f < folds.size(); ++f) {
        const Eigen::MatrixXd X_train = detail::take_rows(X, folds[f].first);
        const Eigen::VectorXd y_train = detail::take_entries(y, folds[f].first);
        const Eigen::MatrixXd X_test = detail::take_rows(X, folds[f].second);
        const Eigen::VectorXd y_test = detail::take_entries(y, folds[f].second);
        for (Eigen::Index a = 0; a < n_candidates; ++a) {
            // ridge_fit centres on the training rows alone, so the test rows influence neither the
            // offsets nor the slopes they are scored against.
            const RidgeFit model =
                ridge_fit(X_train, y_train, options_.alphas[static_cast<std::size_t>(a)], options_.fit_intercept);
            Eigen::VectorXd prediction = X_test * model.coef;
            prediction.array() += model.intercept;
            scores(a, static_cast<Eigen::Index>(f)) = r2_score(y_test, prediction);
        }
    }
    // Rows are candidates and columns are folds, so each fold counts equally whatever its size.
    // One NaN score makes the candidate's whole mean NaN, and best_candidate then passes over it.
    mean_scores_ = scores.rowwise().mean();
    const std::size_t best = best_candidate(mean_scores_);
    alpha_ = options_.alphas[best];
    best_score_ = mean_scores_[static_cast<Eigen::Index>(best)];

    const RidgeFit refit = ridge_fit(X, y, alpha_, options_.fit_intercept);
    coef_ = refit.coef;
    intercept_ = refit.intercept;
    // Set last, so that an exception during a first fit leaves the estimator marked as unfitted.
    fitted_ = true;
    return *this;
}

Eigen::VectorXd RidgeCV::predict(const Eigen::MatrixXd& X) const {
    return detail::linear_predict(X, coef_, intercept_, fitted_, "RidgeCV");
}

}  // namespace korva_free::learn
