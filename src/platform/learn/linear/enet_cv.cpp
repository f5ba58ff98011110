#include "platform/learn/linear/enet_cv.hpp"

#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/learn/linear/fold_data.hpp"
#include "platform/learn/linear/path_setup.hpp"

namespace korva_free::learn {
namespace {

PathOptions fold_path_options(const ElasticNetCVOptions& options, const Eigen::VectorXd& alphas) {
    return PathOptions{.l1_ratio = options.l1_ratio,
                       .eps = options.eps,
                       .n_alphas = static_cast<int>(alphas.size()),
                       .alphas = alphas,
                       .precompute = options.precompute,
                       .max_iter = options.max_iter,
                       .tol = options.tol,
                       .p0 = options.p0,
                       .prune = options.prune};
}

// Held-out mean squared error of every path column on one fold (`_path_residuals`): the training
// part is centred by its own means, and each column's intercept maps it back to raw test rows.
Eigen::VectorXd fold_mse(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Fold& fold,
                         const Eigen::VectorXd& alphas, const ElasticNetCVOptions& options) {
    const detail::CentredData train = detail::centre(detail::take_rows(X, fold.first),
                                                     detail::take_entries(y, fold.first), options.fit_intercept);
    const PathResult path =
        regularization_path(options.solver, train.X, train.y, fold_path_options(options, alphas));
    const Eigen::MatrixXd X_test = detail::take_rows(X, fold.second);
    const Eigen::VectorXd y_test = detail::take_entries(y, fold.second);

    const Eigen::RowVectorXd intercepts = train.y_offset - (train.X_offset * path.coefs).array();
    Eigen::MatrixXd residues = X_test * path.coefs;
    residues.colwise() -= y_test;
    residues.rowwise() += intercepts;
    return residues.array().square().colwise().mean().transpose();
}

// numpy's argmin: the first smallest entry, or the first NaN when there is one.
Eigen::Index first_minimum(const Eigen::VectorXd& values) {
    Eigen::Index best = 0;
    for (Eigen::Index i = 0; i < values.size(); ++i) {
        if (std::isnan(values[i])) return i;
        if (values[i] < values[best]) best = i;
    }
    return best;
}

PathOptions refit_options(const ElasticNetCVOptions& options, double alpha) {
    PathOptions path = fold_path_options(options, Eigen::VectorXd::Constant(1, alpha));
    // The cross-validated estimator refits without a Gram matrix unless one was asked for.
    path.precompute = options.precompute.is_auto() ? false : options.precompute.value();
    return path;
}

}  // namespace

ElasticNetFit elastic_net_fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double alpha,
                              const ElasticNetCVOptions& options) {
    if (X.rows() != y.size()) {
        throw ValueError("Found input variables with inconsistent numbers of samples: [" +
                         std::to_string(X.rows()) + ", " + std::to_string(y.size()) + "]");
    }
    const detail::CentredData data = detail::centre(X, y, options.fit_intercept);
    const PathResult path = regularization_path(options.solver, data.X, data.y, refit_options(options, alpha));
    ElasticNetFit fit;
    fit.coef = path.coefs.col(0);
    fit.intercept = options.fit_intercept ? data.y_offset - data.X_offset.dot(fit.coef) : 0.0;
    fit.dual_gap = path.dual_gaps[0];
    fit.n_iter = path.n_iters[0];
    if (!fit.coef.allFinite() || !std::isfinite(fit.intercept)) {
        throw ValueError(
            "Coordinate descent iterations resulted in non-finite parameter values. The input data may "
            "contain large values and need to be preprocessed.");
    }
    return fit;
}

ElasticNetCV& ElasticNetCV::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Folds& folds) {
    detail::check_cv_inputs(X, y, folds);
    if (options_.alphas) {
        if (options_.alphas->size() == 0) throw ValueError("alphas must hold at least one penalty.");
        const PathOptions check{.l1_ratio = options_.l1_ratio, .alphas = options_.alphas};
        detail::check_path_inputs(X, y, check);
        alphas_ = detail::path_alphas(X.rows(), Eigen::VectorXd(), check);
    } else {
        alphas_ = alpha_grid(X, y, {.l1_ratio = options_.l1_ratio,
                                    .fit_intercept = options_.fit_intercept,
                                    .eps = options_.eps,
                                    .n_alphas = options_.n_alphas});
    }

    mse_path_.resize(alphas_.size(), static_cast<Eigen::Index>(folds.size()));
    for (std::size_t f = 0; f < folds.size(); ++f) {
        mse_path_.col(static_cast<Eigen::Index>(f)) = fold_mse(X, y, folds[f], alphas_, options_);
    }
    const Eigen::VectorXd mean_mse = mse_path_.rowwise().mean();
    alpha_ = alphas_[first_minimum(mean_mse)];

    const ElasticNetFit refit = elastic_net_fit(X, y, alpha_, options_);
    coef_ = refit.coef;
    intercept_ = refit.intercept;
    dual_gap_ = refit.dual_gap;
    n_iter_ = refit.n_iter;
    fitted_ = true;
    return *this;
}

Eigen::VectorXd ElasticNetCV::predict(const Eigen::MatrixXd& X) const {
    return detail::linear_predict(X, coef_, intercept_, fitted_, "ElasticNetCV");
}

}  // namespace korva_free::learn
