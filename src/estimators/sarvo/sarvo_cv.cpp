// Sarvo's cross-validation over penalty position and relaxation factor.
#include "estimators/sarvo/sarvo_cv.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "estimators/estimator_folds.hpp"
#include "estimators/sarvo/sarvo_training.hpp"

namespace korva_free::estimators {

namespace {

double mean_squared_error(const Eigen::VectorXd& prediction, const Eigen::VectorXd& y) {
    return mean_of((prediction - y).array().square().matrix());
}

// Test errors of the blend theta * penalised + (1 - theta) * refit, for every theta: with the refit's
// residuals r and the difference d of the two predictions, the squared error of each blend is
// r'r + 2 theta r'd + theta^2 d'd, so three sums serve the whole grid.
Eigen::VectorXd blended_errors(const Eigen::VectorXd& pred_lasso, const Eigen::VectorXd& pred_ols,
                               const Eigen::VectorXd& y_test, const Eigen::VectorXd& theta_grid) {
    double rr = 0.0, rd = 0.0, dd = 0.0;
    for (Eigen::Index i = 0; i < y_test.size(); ++i) {
        // Here r is the refit's error and d is the step from the refit to the penalised
        // prediction, so a blend's error on this row is r + theta * d.
        const double r = pred_ols(i) - y_test(i), d = pred_lasso(i) - pred_ols(i);
        rr += r * r;
        rd += r * d;
        dd += d * d;
    }
    const auto n = static_cast<double>(y_test.size());
    Eigen::VectorXd errors(theta_grid.size());
    for (Eigen::Index t = 0; t < theta_grid.size(); ++t) {
        const double theta = theta_grid(t);
        // The quadratic in theta, evaluated by nesting. For one row with penalised prediction 2,
        // refit 3 and target 4, r and d are both -1; at theta 0.5 this gives 1 + 0.5 * 2.5 = 2.25,
        // the square of 2.5 - 4.
        errors(t) = (rr + theta * (2.0 * rd + theta * dd)) / n;
    }
    return errors;
}

// A view of one fold's held-out rows together with the training means. It holds references and
// owns no data, so it must not outlive the arguments it was built from.
struct TestPart {
    const Eigen::Ref<const Eigen::MatrixXd>& X_test;
    const Eigen::VectorXd& y_test;
    const Eigen::RowVectorXd& Xt_mean;  // the training part's means and target mean map centred fits to raw rows
    double yt_mean;

    Eigen::VectorXd predictions(const std::vector<Eigen::Index>& active, const Eigen::VectorXd& beta_active) const {
        // The slopes were fitted on centred data, so the intercept is rebuilt from the training
        // means for the same active columns before raw test rows are predicted.
        return sparse_predictions(X_test, active, beta_active, raw_intercept(Xt_mean, yt_mean, active, beta_active));
    }
};

// Signs disagree: a relaxed path on the active columns, one penalty per theta, from the penalised
// solution down towards zero penalty.
Eigen::VectorXd relaxed_path_errors(const SolverRule& solver_rule, const SarvoCVSettings& settings,
                                    const CentredTraining& train, const TestPart& test,
                                    const std::vector<Eigen::Index>& active, const Eigen::VectorXd& beta_lasso_active,
                                    double lambda) {
    // The penalty is scaled by theta: with lambda 0.8 and theta 0.25 the path solves at 0.2. Theta
    // 1 is the original penalty.
    const Eigen::VectorXd relaxed_alphas = settings.theta_grid * lambda;
    // The rule is asked with the number of active columns, not of all columns, since that is the
    // shape of the problem solved here.
    const auto choice = solver_rule(train.rows(), static_cast<Eigen::Index>(active.size()), settings.l1_ratio);
    const learn::PathResult sub = train.relaxed_path(choice, active, settings.l1_ratio, beta_lasso_active,
                                                     relaxed_alphas, settings.cv_tol);
    const Eigen::Index n_thetas = settings.theta_grid.size();
    assert(sub.coefs.cols() == n_thetas && "an explicit grid gives one solution per penalty");
    Eigen::VectorXd errors(n_thetas);
    for (Eigen::Index t = 0; t < n_thetas; ++t) {
        errors(t) = mean_squared_error(test.predictions(active, sub.coefs.col(t)), test.y_test);
    }
    return errors;
}

// Pads a path that stopped short with copies of its last column and penalty.
void pad_path(learn::PathResult& path, int n_alphas) {
    // Folds may stop at different lengths, but their error matrices are later added cell by cell
    // and need equal row counts. With 3 solutions and 5 wanted, columns 3 and 4 become copies of
    // column 2. A path that is long enough is left as it is.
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
    // Replaced last, because the loop above still reads the old last column and penalty.
    path.coefs = std::move(coefs);
    path.alphas = std::move(alphas);
}

}  // namespace

// Fills one row per penalty and one column per theta with this fold's held-out errors. Each row
// takes one of several routes: no active columns, an active set seen before, a blend of two
// predictions, a relaxed path, or the penalised fit alone. All slopes come from the training part;
// the test rows are just predicted.
Eigen::MatrixXd compute_path_mse(const SolverRule& solver_rule, const SarvoCVSettings& settings,
                                 const CentredTraining& train, const Eigen::Ref<const Eigen::MatrixXd>& X_test,
                                 const Eigen::VectorXd& y_test, const Eigen::MatrixXd& path_coefs,
                                 const Eigen::VectorXd& path_alphas, const Eigen::RowVectorXd& Xt_mean,
                                 double yt_mean) {
    const Eigen::Index n_alphas = path_coefs.cols();
    const Eigen::Index n_thetas = settings.theta_grid.size();
    const Eigen::Index n_train = train.rows();
    const TestPart test{X_test, y_test, Xt_mean, yt_mean};
    Eigen::MatrixXd results = Eigen::MatrixXd::Zero(n_alphas, n_thetas);

    // With no active column the model predicts the training mean whatever theta is, so this one
    // value fills the entire row.
    const double mean_only_error = mean_of((y_test.array() - yt_mean).square().matrix());
    // Each distinct active set with the row that first produced it.
    std::vector<std::pair<std::vector<Eigen::Index>, Eigen::Index>> subpath_cache;

    for (Eigen::Index i = 0; i < n_alphas; ++i) {
        const auto beta = path_coefs.col(i);
        std::vector<Eigen::Index> active = active_columns(beta);
        if (active.empty()) {
            results.row(i).setConstant(mean_only_error);
            continue;
        }
        const auto hit = std::find_if(subpath_cache.begin(), subpath_cache.end(),
                                      [&](const auto& entry) { return entry.first == active; });
        if (hit != subpath_cache.end()) {
            // The lookup compares active sets alone, so neither a refit nor a path is run again.
            // The non-zero copies added by pad_path also end here, which keeps padding cheap.
            results.row(i) = results.row(hit->second);
            continue;
        }
        const auto p_active = static_cast<Eigen::Index>(active.size());
        const Eigen::VectorXd beta_lasso_active = take_entries(beta, active);
        Eigen::VectorXd errors;
        // The same condition as in the final fit, so theta is judged here by the procedure that
        // will later apply it.
        if (n_train > p_active) {
            const Eigen::VectorXd beta_ols_active = train.refit(active, 1);
            if (signs_agree(beta_lasso_active, beta_ols_active)) {
                // Two sets of predictions are enough for the whole theta grid, since the model is
                // linear and a blend of slopes predicts the blend of the predictions.
                errors = blended_errors(test.predictions(active, beta_lasso_active),
                                        test.predictions(active, beta_ols_active), y_test, settings.theta_grid);
            } else {
                errors = relaxed_path_errors(solver_rule, settings, train, test, active, beta_lasso_active,
                                             path_alphas(i));
            }
        } else {
            // No refit possible: the penalised fit's error for every theta.
            errors = Eigen::VectorXd::Constant(
                n_thetas, mean_squared_error(test.predictions(active, beta_lasso_active), y_test));
        }
        results.row(i) = errors.transpose();
        // The row is stored before its index enters the cache, so a later hit copies finished
        // values. The active set is moved because this is its last use.
        subpath_cache.emplace_back(std::move(active), i);
    }
    return results;
}

// Averages the folds' error matrices, finds the smallest cell, and raises that minimum by se_mult
// standard errors to a threshold. It then takes the first row, that is the strongest penalty, with
// a cell under the threshold, and the best theta within that row. All fold matrices must have the
// same shape.
PenaltyThetaChoice select_penalty_and_theta(const std::vector<Eigen::MatrixXd>& fold_errors,
                                            const Eigen::VectorXd& theta_grid, double se_mult,
                                            Eigen::Index n_samples, Eigen::Index n_features) {
    assert(!fold_errors.empty() && "the splitters give at least two folds");
    const Eigen::Index rows = fold_errors[0].rows(), cols = fold_errors[0].cols();
    const auto k = static_cast<double>(fold_errors.size());
    Eigen::MatrixXd avg = Eigen::MatrixXd::Zero(rows, cols);
    // A NaN in one fold makes the cell's average NaN, which removes that cell from the choice.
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
    // With a multiplier of zero the threshold stays at the minimum, and the first row that reaches
    // it is taken.
    if (se_mult > 0) {
        double squares = 0.0;
        for (const auto& f : fold_errors) squares += std::pow(f(min_r, min_c) - avg(min_r, min_c), 2);
        // The sample deviation over the folds divided by the root of their number. Fold errors 1,
        // 2, 3 and 2 have mean 2 and squares summing to 2, so the error is sqrt(2 / 3) / 2 = 0.41
        // and a multiplier of 1 gives a threshold of 2.41. The divisor k - 1 is why at least two
        // folds are needed.
        const double se = std::sqrt(squares / (k - 1.0)) / std::sqrt(k);
        threshold += se_mult * se;
    }

    // The strongest penalty with some theta within the threshold.
    Eigen::Index best_row = -1;
    // The loop stops at the first row that qualifies. Comparisons with NaN are false, so NaN cells
    // are passed over.
    for (Eigen::Index r = 0; r < rows && best_row < 0; ++r)
        for (Eigen::Index c = 0; c < cols; ++c)
            if (avg(r, c) <= threshold) {
                best_row = r;
                break;
            }
    // The smallest cell itself lies within a numeric threshold, so this is reached when the
    // threshold is NaN, for instance when the minimum is infinite. The smallest cell is then the
    // answer.
    if (best_row < 0) return {static_cast<int>(min_r), theta_grid(min_c)};

    // The best theta is sought in the chosen row alone, which may lie above the row of the overall
    // minimum.
    double row_min = std::numeric_limits<double>::infinity();
    for (Eigen::Index c = 0; c < cols; ++c)
        if (avg(best_row, c) <= threshold) row_min = std::min(row_min, avg(best_row, c));
    // Ties: nearest the penalised fit with fewer rows than columns, else nearest the refit.
    Eigen::Index chosen = -1;
    // Without the break the last tied column wins, with it the first: for ties in columns 1 and 3,
    // fewer samples than features gives 1, otherwise 3. The row holds a cell within the threshold,
    // so chosen is set before it is used.
    for (Eigen::Index c = 0; c < cols; ++c) {
        if (avg(best_row, c) <= threshold && avg(best_row, c) == row_min) {
            chosen = c;
            if (n_samples < n_features) break;
        }
    }
    return {static_cast<int>(best_row), theta_grid(chosen)};
}

// For each fold it centres the training rows, generates and pads a penalty path, and scores it on
// the held-out rows; the collected error matrices then go to select_penalty_and_theta. X and y
// must be uncentred, since each fold subtracts its own means.
PenaltyThetaChoice perform_cv(const SolverRule& solver_rule, const SarvoCVSettings& settings, const Eigen::MatrixXd& X,
                              const Eigen::VectorXd& y) {
    const Eigen::Index n_samples = X.rows(), n_features = X.cols();
    const learn::Folds folds = estimator_folds(settings.TS, settings.cv_n_folds, n_samples);
    std::vector<Eigen::MatrixXd> fold_errors;
    fold_errors.reserve(folds.size());
    // Storage shared by the folds: the Gram builder's block and the test rows.
    learn::CentredGramBuilder builder;
    Eigen::Index most_test_rows = 0;
    for (const auto& fold : folds) most_test_rows = std::max(most_test_rows, static_cast<Eigen::Index>(fold.second.size()));
    // Sized for the largest test part, so one allocation serves every fold.
    Eigen::MatrixXd test_storage(most_test_rows, n_features);

    for (const auto& [train, test] : folds) {
        const learn::RowSelection train_rows(train);
        const Eigen::VectorXd y_train = y(train);
        const double yt_mean = mean_of(y_train);
        // The means come from the training rows alone, so the held-out rows have no influence on
        // the model that is scored on them.
        const Eigen::RowVectorXd Xt_mean = learn::column_means(X, train_rows);
        // Asked per fold because training parts can differ in size, as they do in forward-chaining
        // splits.
        const auto choice = solver_rule(train_rows.size(), n_features, settings.l1_ratio);
        const CentredTraining part = CentredTraining::of_rows(X, train_rows, Xt_mean, y_train.array() - yt_mean,
                                                              choice, builder);
        learn::PathResult path = part.generated_path(choice, settings.l1_ratio, settings.n_alphas, settings.cv_tol);
        // Must come before scoring, so that this fold's matrix has n_alphas rows like the others.
        pad_path(path, settings.n_alphas);

        const auto n_test = static_cast<Eigen::Index>(test.size());
        // A view of the first n_test rows of the shared storage, so the assignment below writes
        // into that storage. The next fold overwrites it, which is fine because the errors have
        // been computed by then.
        auto X_test = test_storage.topRows(n_test);
        X_test = X(test, Eigen::all);
        fold_errors.push_back(compute_path_mse(solver_rule, settings, part, X_test, y(test), path.coefs, path.alphas,
                                               Xt_mean, yt_mean));
    }
    // The counts are those of the full data, not of a training part, and decide how ties in theta
    // are broken.
    return select_penalty_and_theta(fold_errors, settings.theta_grid, settings.se_mult, n_samples, n_features);
}

}  // namespace korva_free::estimators
