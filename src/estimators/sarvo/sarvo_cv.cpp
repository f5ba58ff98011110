// Sarvo's cross-validation over penalty position and relaxation factor.
#include "estimators/sarvo/sarvo_cv.hpp"

#include <cassert>
#include <cmath>
#include <limits>
#include <map>

#include "estimators/estimator_folds.hpp"

namespace korva_free::estimators {

namespace {

double mean_squared_error(const Eigen::VectorXd& prediction, const Eigen::VectorXd& y) {
    return mean_of((prediction - y).array().square().matrix());
}

// Test errors of the blend theta * penalised + (1 - theta) * refit, for every theta.
Eigen::VectorXd blended_errors(const Eigen::VectorXd& pred_lasso, const Eigen::VectorXd& pred_ols,
                               const Eigen::VectorXd& y_test, const Eigen::VectorXd& theta_grid) {
    Eigen::VectorXd errors(theta_grid.size());
    const Eigen::VectorXd diff = pred_lasso - pred_ols;
    for (Eigen::Index t = 0; t < theta_grid.size(); ++t) {
        errors(t) = mean_squared_error(pred_ols + theta_grid(t) * diff, y_test);
    }
    return errors;
}

struct FoldData {
    const Eigen::MatrixXd& X_train_c;
    const Eigen::VectorXd& y_train_c;
    const Eigen::MatrixXd& X_test;
    const Eigen::VectorXd& y_test;
    const Eigen::RowVectorXd& Xt_mean;
    double yt_mean;
};

// Signs disagree: a relaxed path on the active columns, one penalty per theta, from the penalised
// solution down towards zero penalty.
Eigen::VectorXd relaxed_path_errors(const SolverRule& solver_rule, const SarvoCVSettings& settings,
                                    const FoldData& fold, const std::vector<Eigen::Index>& active,
                                    const Eigen::VectorXd& beta_lasso_active, double lambda) {
    const Eigen::VectorXd relaxed_alphas = settings.theta_grid * lambda;
    const Eigen::MatrixXd X_active = take_columns(fold.X_train_c, active);
    const auto choice = solver_rule(X_active.rows(), X_active.cols(), settings.l1_ratio);
    const learn::PathResult sub = explicit_path(choice, X_active, fold.y_train_c, settings.l1_ratio,
                                                beta_lasso_active, relaxed_alphas, settings.cv_tol);
    const Eigen::Index n_thetas = settings.theta_grid.size();
    assert(sub.coefs.cols() == n_thetas && "an explicit grid gives one solution per penalty");
    Eigen::MatrixXd beta_full = Eigen::MatrixXd::Zero(fold.X_test.cols(), n_thetas);
    for (std::size_t k = 0; k < active.size(); ++k) {
        beta_full.row(active[k]) = sub.coefs.row(static_cast<Eigen::Index>(k));
    }
    const Eigen::RowVectorXd intercepts = fold.yt_mean - (fold.Xt_mean * beta_full).array();
    const Eigen::MatrixXd predictions = (fold.X_test * beta_full).rowwise() + intercepts;
    Eigen::VectorXd errors(n_thetas);
    for (Eigen::Index t = 0; t < n_thetas; ++t) errors(t) = mean_squared_error(predictions.col(t), fold.y_test);
    return errors;
}

// Pads a path that stopped short with copies of its last column and penalty.
void pad_path(learn::PathResult& path, int n_alphas) {
    const Eigen::Index have = path.coefs.cols();
    if (have >= n_alphas) return;
    assert(have > 0 && "a path has at least one penalty");
    Eigen::MatrixXd coefs(path.coefs.rows(), n_alphas);
    Eigen::VectorXd alphas(n_alphas);
    coefs.leftCols(have) = path.coefs;
    alphas.head(have) = path.alphas.head(have);
    for (Eigen::Index j = have; j < n_alphas; ++j) {
        coefs.col(j) = path.coefs.col(have - 1);
        alphas(j) = path.alphas(have - 1);
    }
    path.coefs = std::move(coefs);
    path.alphas = std::move(alphas);
}

}  // namespace

Eigen::MatrixXd compute_path_mse(const SolverRule& solver_rule, const SarvoCVSettings& settings,
                                 const Eigen::MatrixXd& X_train_c, const Eigen::VectorXd& y_train_c,
                                 const Eigen::MatrixXd& X_test, const Eigen::VectorXd& y_test,
                                 const Eigen::MatrixXd& path_coefs, const Eigen::VectorXd& path_alphas,
                                 const Eigen::RowVectorXd& Xt_mean, double yt_mean) {
    const Eigen::Index n_alphas = path_coefs.cols();
    const Eigen::Index n_thetas = settings.theta_grid.size();
    const Eigen::Index n_train = X_train_c.rows();
    const FoldData fold{X_train_c, y_train_c, X_test, y_test, Xt_mean, yt_mean};
    Eigen::MatrixXd results = Eigen::MatrixXd::Zero(n_alphas, n_thetas);

    // One intercept per path column maps the centred-data fit onto raw test rows.
    const Eigen::RowVectorXd intercepts = yt_mean - (Xt_mean * path_coefs).array();
    const Eigen::MatrixXd preds_lasso = (X_test * path_coefs).rowwise() + intercepts;
    const double mean_only_error = mean_of((y_test.array() - yt_mean).square().matrix());
    std::map<std::vector<Eigen::Index>, Eigen::VectorXd> subpath_cache;

    for (Eigen::Index i = 0; i < n_alphas; ++i) {
        const Eigen::VectorXd beta = path_coefs.col(i);
        const std::vector<Eigen::Index> active = active_columns(beta);
        if (active.empty()) {
            results.row(i).setConstant(mean_only_error);
            continue;
        }
        if (auto hit = subpath_cache.find(active); hit != subpath_cache.end()) {
            results.row(i) = hit->second.transpose();
            continue;
        }
        const auto p_active = static_cast<Eigen::Index>(active.size());
        const Eigen::VectorXd beta_lasso_active = take_entries(beta, active);
        Eigen::VectorXd errors;
        if (n_train > p_active) {
            const Eigen::MatrixXd X_active = take_columns(X_train_c, active);
            const Eigen::VectorXd beta_ols_active = least_squares_refit(X_active, y_train_c, 1);
            if (signs_agree(beta_lasso_active, beta_ols_active)) {
                // The refit spread over all columns (zero outside the active set) predicts without copying X_test.
                Eigen::VectorXd beta_ols = Eigen::VectorXd::Zero(X_test.cols());
                for (Eigen::Index k = 0; k < p_active; ++k) {
                    beta_ols(active[static_cast<std::size_t>(k)]) = beta_ols_active(k);
                }
                const Eigen::VectorXd pred_ols = (X_test * beta_ols).array() + (yt_mean - Xt_mean.dot(beta_ols));
                errors = blended_errors(preds_lasso.col(i), pred_ols, y_test, settings.theta_grid);
            } else {
                errors = relaxed_path_errors(solver_rule, settings, fold, active, beta_lasso_active, path_alphas(i));
            }
        } else {
            // No refit possible: the penalised fit's error for every theta.
            errors = Eigen::VectorXd::Constant(n_thetas, mean_squared_error(preds_lasso.col(i), y_test));
        }
        subpath_cache.emplace(active, errors);
        results.row(i) = errors.transpose();
    }
    return results;
}

PenaltyThetaChoice select_penalty_and_theta(const std::vector<Eigen::MatrixXd>& fold_errors,
                                            const Eigen::VectorXd& theta_grid, double se_mult,
                                            Eigen::Index n_samples, Eigen::Index n_features) {
    assert(!fold_errors.empty() && "the splitters give at least two folds");
    const Eigen::Index rows = fold_errors[0].rows(), cols = fold_errors[0].cols();
    const auto k = static_cast<double>(fold_errors.size());
    Eigen::MatrixXd avg = Eigen::MatrixXd::Zero(rows, cols);
    for (const auto& f : fold_errors) avg += f;
    avg /= k;

    // First smallest cell in row-major order; NaN cells never win, and an all-NaN grid gives the first cell.
    Eigen::Index min_r = 0, min_c = 0;
    bool found = false;
    for (Eigen::Index r = 0; r < rows; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            if (!std::isnan(avg(r, c)) && (!found || avg(r, c) < avg(min_r, min_c))) {
                min_r = r, min_c = c, found = true;
            }
    if (!found) return {static_cast<int>(min_r), theta_grid(min_c)};

    double threshold = avg(min_r, min_c);
    if (se_mult > 0) {
        double squares = 0.0;
        for (const auto& f : fold_errors) squares += std::pow(f(min_r, min_c) - avg(min_r, min_c), 2);
        const double se = std::sqrt(squares / (k - 1.0)) / std::sqrt(k);
        threshold += se_mult * se;
    }

    // The strongest penalty with some theta within the threshold.
    Eigen::Index best_row = -1;
    for (Eigen::Index r = 0; r < rows && best_row < 0; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            if (avg(r, c) <= threshold) {
                best_row = r;
                break;
            }
    if (best_row < 0) return {static_cast<int>(min_r), theta_grid(min_c)};

    double row_min = std::numeric_limits<double>::infinity();
    for (Eigen::Index c = 0; c < cols; ++c)
        if (avg(best_row, c) <= threshold) row_min = std::min(row_min, avg(best_row, c));
    // Ties: nearest the penalised fit with fewer rows than columns, else nearest the refit.
    Eigen::Index chosen = -1;
    for (Eigen::Index c = 0; c < cols; ++c) {
        if (avg(best_row, c) <= threshold && avg(best_row, c) == row_min) {
            chosen = c;
            if (n_samples < n_features) break;
        }
    }
    return {static_cast<int>(best_row), theta_grid(chosen)};
}

PenaltyThetaChoice perform_cv(const SolverRule& solver_rule, const SarvoCVSettings& settings, const Eigen::MatrixXd& X,
                              const Eigen::VectorXd& y) {
    const Eigen::Index n_samples = X.rows(), n_features = X.cols();
    const learn::Folds folds = estimator_folds(settings.TS, settings.cv_n_folds, n_samples);
    std::vector<Eigen::MatrixXd> fold_errors;
    fold_errors.reserve(folds.size());
    for (const auto& [train, test] : folds) {
        const Eigen::MatrixXd X_train = X(train, Eigen::all);
        const Eigen::MatrixXd X_test = X(test, Eigen::all);
        const Eigen::VectorXd y_train = y(train);
        const Eigen::VectorXd y_test = y(test);
        const Eigen::RowVectorXd Xt_mean = column_means(X_train);
        const double yt_mean = mean_of(y_train);
        const Eigen::MatrixXd X_train_c = X_train.rowwise() - Xt_mean;
        const Eigen::VectorXd y_train_c = y_train.array() - yt_mean;
        const auto choice = solver_rule(X_train.rows(), n_features, settings.l1_ratio);
        learn::PathResult path = generated_path(choice, X_train_c, y_train_c, settings.l1_ratio, settings.n_alphas,
                                                settings.cv_tol);
        pad_path(path, settings.n_alphas);
        fold_errors.push_back(compute_path_mse(solver_rule, settings, X_train_c, y_train_c, X_test, y_test, path.coefs,
                                               path.alphas, Xt_mean, yt_mean));
    }
    return select_penalty_and_theta(fold_errors, settings.theta_grid, settings.se_mult, n_samples, n_features);
}

}  // namespace korva_free::estimators
