// Sarvo: parameters, solver choice, fitting and prediction. The cross-validation lives in sarvo_cv.cpp.
#include "korva_free/sarvo.hpp"

#include <fmt/format.h>

#include <cassert>
#include <cmath>

#include "estimators/estimator_folds.hpp"
#include "estimators/finite_input.hpp"
#include "estimators/sarvo/sarvo_cv.hpp"
#include "estimators/sarvo/sarvo_training.hpp"
#include "korva_free/errors.hpp"
#include "platform/learn/linear/centred_rows.hpp"
#include "platform/learn/linear/enet_cv.hpp"
#include "platform/learn/protocol/estimator_protocol.hpp"

namespace korva_free {

namespace {

// The emptiness test comes before the comparison of lengths, and the scan of the values comes last
// because it reads the whole matrix. l1_ratio is refused before the data are looked at.
void check_fit_input(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double l1_ratio) {
    if (l1_ratio == 0.0) {
        throw ValueError(
            "Automatic alpha grid generation is not supported for l1_ratio=0, and Sarvo generates its penalty "
            "grid from the data. Please set l1_ratio above 0.");
    }
    if (X.rows() == 0 || X.cols() == 0) {
        throw ValueError(
            fmt::format("Sarvo.fit needs at least one row and one column, got {} x {}", X.rows(), X.cols()));
    }
    if (y.size() != X.rows()) {
        throw ValueError(fmt::format("X has {} rows but y has {} entries", X.rows(), y.size()));
    }
    estimators::require_finite(X, y);
}

}  // namespace

Sarvo::Sarvo(const SarvoOptions& options)
    : l1_ratio(options.l1_ratio),
      relax(options.relax),
      n_alphas(options.n_alphas),
      cv_n_folds(options.cv_n_folds),
      se_mult(options.se_mult),
      tol(options.tol),
      TS(options.TS),
      verbose(options.verbose) {}

ValueDict Sarvo::get_params(bool /*deep*/) const {
    ValueDict params;
    params["l1_ratio"] = l1_ratio;
    params["relax"] = relax;
    params["n_alphas"] = n_alphas;
    params["cv_n_folds"] = cv_n_folds;
    params["se_mult"] = Value(se_mult);
    params["tol"] = Value(tol);
    return params;
}

Sarvo& Sarvo::set_params(const ValueDict& params) {
    for (const auto& [name, value] : params) {
        if (name == "l1_ratio") {
            l1_ratio = learn::param_real(value, name);
        } else if (name == "relax") {
            relax = learn::param_bool(value, name);
        } else if (name == "n_alphas") {
            n_alphas = learn::param_int(value, name);
        } else if (name == "cv_n_folds") {
            cv_n_folds = learn::param_int(value, name);
        } else if (name == "se_mult") {
            // Keep an integer apart from a real, as the caller gave it.
            se_mult = value.is_integer() ? Number(static_cast<long long>(value.as_integer()))
                                         : Number(learn::param_real(value, name));
        } else if (name == "tol") {
            // None clears the tolerance. The unrelaxed route then uses 1e-4, while the relaxed
            // route passes the empty value to relaxation_settings.
            tol = value.is_none() ? std::nullopt : std::optional<double>(learn::param_real(value, name));
        } else if (name == "TS") {
            TS = learn::param_bool(value, name);
        } else if (name == "verbose") {
            verbose = learn::param_int(value, name);
        } else {
            throw ValueError(fmt::format(
                "Invalid parameter '{}' for estimator Sarvo. Valid parameters are: ['l1_ratio', 'relax', "
                "'n_alphas', 'cv_n_folds', 'se_mult', 'tol', 'TS', 'verbose'].",
                name));
        }
    }
    return *this;
}

SarvoSolverChoice Sarvo::get_solver(Eigen::Index n, Eigen::Index p) const {
    return estimators::sarvo_solver_choice(n, p, l1_ratio);
}

// Centres the target, gets slopes for centred data from one of two routes, and recovers the
// intercept from the means afterwards. The relaxed route chooses a penalty position and a theta by
// cross-validation and then solves on all rows; the other is a plain cross-validated elastic net.
Sarvo& Sarvo::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    check_fit_input(X, y, l1_ratio);
    n_samples = X.rows();
    n_features = X.cols();
    // Written back to the parameter, so both routes and a later get_params see the adjusted count.
    cv_n_folds = learn::allowed_fold_count(cv_n_folds, X.rows());

    const Eigen::RowVectorXd X_mean = learn::column_means(X, learn::RowSelection::all(X.rows()));
    const double y_mean = estimators::mean_of(y);
    Eigen::VectorXd y_c = y.array() - y_mean;

    // The relaxed route also gets the raw y, because its cross-validation centres each fold with
    // that fold's own training means. It takes over the storage of y_c; the other route just reads
    // it.
    Eigen::VectorXd coef = relax ? fit_relaxed(X, X_mean, y, std::move(y_c)) : fit_elastic_net_cv(X, X_mean, y_c);
    // Moves the centred fit back to raw columns: with a target mean of 10, column means 2 and 3
    // and slopes 1.5 and 0, the intercept is 10 - 3 = 7. With all slopes zero it is the target
    // mean. It has to be computed before coef is moved away.
    intercept_ = y_mean - X_mean.dot(coef);
    coef_ = std::move(coef);
    return *this;
}

Eigen::VectorXd Sarvo::fit_elastic_net_cv(const Eigen::MatrixXd& X, const Eigen::RowVectorXd& X_mean,
                                          const Eigen::VectorXd& y_c) {
    const Eigen::MatrixXd X_c = learn::centred_rows(X, learn::RowSelection::all(X.rows()), X_mean);
    const learn::Folds folds = estimators::estimator_folds(TS, cv_n_folds, X_c.rows());
    learn::ElasticNetCVOptions options;
    options.l1_ratio = l1_ratio;
    // The grid length is fixed on this route; n_alphas steers the relaxed one.
    options.n_alphas = 50;
    // X and y are already centred, and fit adds the intercept itself.
    options.fit_intercept = false;
    options.tol = tol.value_or(1e-4);
    // The choice depends on the shape of the data and on l1_ratio. An answer other than
    // working_set leaves the solver option at its default.
    if (estimators::path_for_size(X_c.rows(), X_c.cols(), l1_ratio, 0.4) == SarvoSolverChoice::Path::working_set) {
        options.solver = learn::PathSolver::working_set;
    }
    learn::ElasticNetCV enet(options);
    enet.fit(X_c, y_c, folds);
    return enet.coef_;
}

// Returns one slope per column of X, with zeros for the unused columns. It also fills theta_grid,
// n_thetas, the two tolerances, lambda_star_idx_ and theta_star_ along the way.
Eigen::VectorXd Sarvo::fit_relaxed(const Eigen::MatrixXd& X, const Eigen::RowVectorXd& X_mean, const Eigen::VectorXd& y,
                                   Eigen::VectorXd y_c) {
    const Eigen::Index n = X.rows(), p = X.cols();
    const estimators::RelaxationSettings relaxation = estimators::relaxation_settings(n, p, tol);
    theta_grid = relaxation.theta_grid;
    n_thetas = static_cast<int>(relaxation.theta_grid.size());
    main_tol_ = relaxation.main_tol;
    cv_tol_ = relaxation.cv_tol;

    const estimators::SarvoCVSettings settings{l1_ratio, n_alphas, cv_n_folds, TS, se_mult.as_double(),
                                               relaxation.cv_tol, relaxation.theta_grid};
    // What comes back is a position on the penalty path, not a penalty: each fold generates its
    // own grid, so just the position carries over to the path on all rows.
    const estimators::PenaltyThetaChoice chosen = estimators::perform_cv(estimators::sarvo_solver_choice, settings, X, y);
    lambda_star_idx_ = chosen.lambda_idx;
    theta_star_ = chosen.theta;
    const double theta = chosen.theta;

    // The centred data are formed after the cross-validation, so that its fold storage is gone by then.
    learn::CentredGramBuilder builder;
    const SarvoSolverChoice choice = get_solver(n, p);
    const estimators::CentredTraining data =
        estimators::CentredTraining::of_rows(X, learn::RowSelection::all(n), X_mean, std::move(y_c), choice, builder);
    const learn::PathResult full = data.generated_path(choice, l1_ratio, n_alphas, *main_tol_);
    const auto m = static_cast<int>(full.coefs.cols());
    assert(m > 0 && "a path has at least one penalty");
    // The folds' paths were padded to n_alphas, but this one may have stopped early. With 80
    // solutions and a chosen position of 92, the last one, 79, is used, and the stored index is
    // corrected to match.
    if (*lambda_star_idx_ >= m) lambda_star_idx_ = m - 1;
    const int lambda_idx = *lambda_star_idx_;

    const Eigen::VectorXd beta_lasso = full.coefs.col(lambda_idx);
    const std::vector<Eigen::Index> active = estimators::active_columns(beta_lasso);
    Eigen::VectorXd coef = Eigen::VectorXd::Zero(p);
    // No column was selected, so all slopes are zero and fit will predict the target mean.
    if (active.empty()) return coef;

    const auto p_active = static_cast<Eigen::Index>(active.size());
    const Eigen::VectorXd beta_lasso_active = estimators::take_entries(beta_lasso, active);
    Eigen::VectorXd final_active = beta_lasso_active;
    // Centred rows have rank at most n - 1, so a unique refit needs fewer active columns than
    // rows: with n = 10, nine columns are refitted and ten keep their penalised slopes.
    if (n > p_active) {
        const Eigen::VectorXd beta_ols_active = data.refit(active, verbose);
        if (estimators::signs_agree(beta_lasso_active, beta_ols_active)) {
            // Theta 1 keeps the penalised slopes and theta 0 gives the refit. With theta = 0.25,
            // slopes 2 and 3 blend to 0.5 + 2.25 = 2.75. As the signs agree, a blend cannot flip a
            // slope.
            final_active = theta * beta_lasso_active + (1.0 - theta) * beta_ols_active;
        } else {
            // Signs disagree: follow a relaxed path on the active columns down to the chosen theta.
            const Eigen::VectorXd relaxed_alphas = relaxation.theta_grid * full.alphas(lambda_idx);
            // The solver is chosen again for the narrower problem, whose shape can call for a
            // different one. The path starts from the penalised slopes and gives one column per
            // entry of the theta grid.
            const learn::PathResult sub = data.relaxed_path(get_solver(n, p_active), active, l1_ratio,
                                                            beta_lasso_active, relaxed_alphas, *main_tol_);
            // The cross-validation returns an entry of this same grid, so the search ends on an
            // exact match. The strict comparison keeps the first of equal distances.
            Eigen::Index nearest = 0;  // the first theta nearest the chosen one
            for (Eigen::Index t = 1; t < relaxation.theta_grid.size(); ++t) {
                if (std::abs(relaxation.theta_grid(t) - theta) < std::abs(relaxation.theta_grid(nearest) - theta)) {
                    nearest = t;
                }
            }
            final_active = sub.coefs.col(nearest);
        }
    }
    // Puts the k-th active slope back at its original column; the other columns keep the zero they
    // were given above.
    for (Eigen::Index k = 0; k < p_active; ++k) coef(active[static_cast<std::size_t>(k)]) = final_active(k);
    return coef;
}

Eigen::VectorXd Sarvo::predict(const Eigen::MatrixXd& X) const {
    if (!coef_ || !intercept_) throw AttributeError("This Sarvo instance is not fitted yet.");
    if (X.cols() != coef_->size()) {
        throw ValueError(fmt::format("X has {} features, but Sarvo is expecting {} features as input.", X.cols(),
                                     coef_->size()));
    }
    return (X * *coef_).array() + *intercept_;
}

// The same checks and formula as for a matrix, for one row of features, giving a single number.
double Sarvo::predict(const Eigen::VectorXd& row) const {
    if (!coef_ || !intercept_) throw AttributeError("This Sarvo instance is not fitted yet.");
    if (row.size() != coef_->size()) {
        throw ValueError(fmt::format("X has {} features, but Sarvo is expecting {} features as input.", row.size(),
                                     coef_->size()));
    }
    return row.dot(*coef_) + *intercept_;
}

}  // namespace korva_free
