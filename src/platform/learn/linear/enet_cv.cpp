/*
 * Chooses an elastic-net penalty by held-out error over caller-given folds, then refits on all
 * rows at that penalty. `fit` checks its inputs, centres all rows once, settles one grid of
 * penalties and runs every fold on that grid, so row i of the error matrix means the same penalty
 * in each column. Folds and refit share one route: `centred_part` prepares either a Gram system or
 * centred rows, and `part_path` sends whichever is present to its solver. One builder and one test
 * buffer serve the whole run, so the folds work one after another.
 */
#include "platform/learn/linear/enet_cv.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "korva_free/errors.hpp"
#include "platform/learn/linear/centred_rows.hpp"
#include "platform/learn/linear/fold_data.hpp"
#include "platform/learn/linear/path_setup.hpp"
#include "platform/linalg/products.hpp"

namespace korva_free::learn {
namespace {

// Passing the grid explicitly keeps a fold from generating penalties from its own rows. The fields
// not set here keep their defaults, so every path starts from zero coefficients.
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

// The training part of one fold, or all rows, centred by its own means (zero means without an
// intercept) in the form its path reads: the Gram system for the Gram variant of coordinate descent,
// else the centred rows.
struct CentredPart {
    Eigen::RowVectorXd X_offset;
    double y_offset = 0.0;
    Eigen::VectorXd y;
    std::optional<CentredGram> gram;
    Eigen::MatrixXd X;  // rows form only
};

// 'auto' is decided from the part's own row count, so folds and refit may differ: with 100 rows,
// 90 columns and five equal folds, each training part has 80 rows and keeps its rows, while the
// refit has 100 and uses the Gram form.
bool gram_variant(const ElasticNetCVOptions& options, const AutoOr<bool>& precompute, Eigen::Index n, Eigen::Index p) {
    if (options.solver != PathSolver::coordinate_descent) return false;
    return precompute.is_auto() ? n > p : precompute.value();
}

// The targets are gathered in the selection's order and centred before the Gram system is built,
// because the builder expects centred targets in that order. Exactly one form is filled: with
// `gram` set, X stays empty, otherwise the optional stays unset.
CentredPart centred_part(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const RowSelection& rows, bool gram,
                         bool fit_intercept, CentredGramBuilder& builder) {
    CentredPart part;
    part.y.resize(rows.size());
    for (Eigen::Index i = 0; i < rows.size(); ++i) part.y(i) = y(rows[i]);
    if (fit_intercept) {
        part.X_offset = column_means(X, rows);
        part.y_offset = part.y.mean();
        part.y.array() -= part.y_offset;
    } else {
        // Zero offsets of full width let the intercept formula in `fold_mse` run unchanged and
        // give zero.
        part.X_offset = Eigen::RowVectorXd::Zero(X.cols());
    }
    if (gram) {
        part.gram = builder.build(X, rows, part.X_offset, part.y);
    } else {
        part.X = centred_rows(X, rows, part.X_offset);
    }
    return part;
}

// The Gram system refers to matrices owned by `part`, which must outlive the call. In the rows
// form, `enet_path` repeats the `precompute` test on the same shape, so it reaches the same choice
// as `gram_variant`.
PathResult part_path(const CentredPart& part, PathSolver solver, const PathOptions& options) {
    if (part.gram) return enet_path(part.gram->system(), options);
    return regularization_path(solver, part.X, part.y, options);
}

// Held-out mean squared error of every path column on one fold (`_path_residuals`): the training
// part is centred by its own means, and each column's intercept maps it back to raw test rows.
Eigen::VectorXd fold_mse(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Fold& fold,
                         const Eigen::VectorXd& alphas, const ElasticNetCVOptions& options,
                         CentredGramBuilder& builder, Eigen::MatrixXd& test_storage) {
    const RowSelection train_rows(fold.first);
    const bool gram = gram_variant(options, options.precompute, train_rows.size(), X.cols());
    const CentredPart train = centred_part(X, y, train_rows, gram, options.fit_intercept, builder);
    const PathResult path = part_path(train, options.solver, fold_path_options(options, alphas));

    auto X_test = test_storage.topRows(static_cast<Eigen::Index>(fold.second.size()));
    X_test = X(fold.second, Eigen::all);
    // One intercept per penalty: with a target mean of 5, a column mean of 2 and a slope of 1.5,
    // it is 5 - 2 * 1.5 = 2.
    const Eigen::RowVectorXd intercepts = train.y_offset - (train.X_offset * path.coefs).array();
    Eigen::MatrixXd residues(X_test.rows(), path.coefs.cols());
    linalg::write_product(X_test, path.coefs, residues);
    // The residues are prediction minus target; the sign does not matter once they are squared.
    residues.colwise() -= y(fold.second);
    residues.rowwise() += intercepts;
    return residues.array().square().colwise().mean().transpose();
}

// numpy's argmin: the first smallest entry, or the first NaN when there is one.
Eigen::Index first_minimum(const Eigen::VectorXd& values) {
    // The strict comparison keeps the earliest of equal errors: {3, 1, 1} gives 1. As the
    // penalties descend, a tie goes to the larger penalty.
    Eigen::Index best = 0;
    for (Eigen::Index i = 0; i < values.size(); ++i) {
        if (std::isnan(values[i])) return i;
        if (values[i] < values[best]) best = i;
    }
    return best;
}

// The refit on all rows uses the Gram variant where the folds do; an explicit `precompute` holds as given.
PathOptions refit_options(const ElasticNetCVOptions& options, double alpha) {
    return fold_path_options(options, Eigen::VectorXd::Constant(1, alpha));
}

// Solves a grid of one penalty, so the results sit in column and entry 0. The solve starts from
// zero, not from a fold's solution. The finiteness test covers the intercept too, since it is
// computed from the means and can overflow even when the slopes are finite.
ElasticNetFit refit_at(const CentredPart& data, double alpha, const ElasticNetCVOptions& options) {
    const PathResult path = part_path(data, options.solver, refit_options(options, alpha));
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

CentredPart all_rows_centred(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const ElasticNetCVOptions& options,
                             CentredGramBuilder& builder) {
    const bool gram = gram_variant(options, options.precompute, X.rows(), X.cols());
    return centred_part(X, y, RowSelection::all(X.rows()), gram, options.fit_intercept, builder);
}

}  // namespace

ElasticNetFit elastic_net_fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, double alpha,
                              const ElasticNetCVOptions& options) {
    // Checked before centring, which reads y at each row position of X.
    if (X.rows() != y.size()) {
        throw ValueError("Found input variables with inconsistent numbers of samples: [" +
                         std::to_string(X.rows()) + ", " + std::to_string(y.size()) + "]");
    }
    CentredGramBuilder builder;
    return refit_at(all_rows_centred(X, y, options, builder), alpha, options);
}

ElasticNetCV& ElasticNetCV::fit(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Folds& folds) {
    // Must come first: the fold positions index X and y directly later on, and the means need at
    // least one row.
    detail::check_cv_inputs(X, y, folds);
    // The centred data of the refit also give the generated grid its X'y.
    CentredGramBuilder builder;
    // Kept until the end for the refit. Its Gram matrices are its own storage, so the builder can
    // be reused by the folds without disturbing them.
    const CentredPart all_rows = all_rows_centred(X, y, options_, builder);
    if (options_.alphas) {
        if (options_.alphas->size() == 0) throw ValueError("alphas must hold at least one penalty.");
        const PathOptions check{.l1_ratio = options_.l1_ratio, .alphas = options_.alphas};
        detail::check_path_inputs(X, y, check);
        // An explicit grid does not depend on the data, so an empty vector stands in for X'y.
        alphas_ = detail::path_alphas(X.rows(), Eigen::VectorXd(), check);
    } else {
        const PathOptions grid{.l1_ratio = options_.l1_ratio, .eps = options_.eps, .n_alphas = options_.n_alphas};
        detail::check_path_inputs(X, y, grid);
        // X'y summed the same way in either form, so that every solver sees the same grid.
        const Eigen::VectorXd Xy = all_rows.gram ? all_rows.gram->Xy
                                                 : builder.transpose_times(X, RowSelection::all(X.rows()),
                                                                           all_rows.X_offset, all_rows.y);
        alphas_ = detail::path_alphas(X.rows(), Xy, grid);
    }

    mse_path_.resize(alphas_.size(), static_cast<Eigen::Index>(folds.size()));
    Eigen::Index most_test_rows = 0;
    for (const Fold& fold : folds) most_test_rows = std::max(most_test_rows, static_cast<Eigen::Index>(fold.second.size()));
    // Sized for the largest test part; smaller folds use only its top rows, so no fold allocates
    // its own test matrix.
    Eigen::MatrixXd test_storage(most_test_rows, X.cols());
    for (std::size_t f = 0; f < folds.size(); ++f) {
        mse_path_.col(static_cast<Eigen::Index>(f)) = fold_mse(X, y, folds[f], alphas_, options_, builder, test_storage);
    }
    // Each fold weighs the same whatever its size: errors 1 and 4 on 10 and 20 test rows average
    // to 2.5, not the pooled 3.
    const Eigen::VectorXd mean_mse = mse_path_.rowwise().mean();
    alpha_ = alphas_[first_minimum(mean_mse)];

    const ElasticNetFit refit = refit_at(all_rows, alpha_, options_);
    coef_ = refit.coef;
    intercept_ = refit.intercept;
    dual_gap_ = refit.dual_gap;
    n_iter_ = refit.n_iter;
    // Set last, so a first fit that throws leaves `predict` refusing to run.
    fitted_ = true;
    return *this;
}

Eigen::VectorXd ElasticNetCV::predict(const Eigen::MatrixXd& X) const {
    return detail::linear_predict(X, coef_, intercept_, fitted_, "ElasticNetCV");
}

}  // namespace korva_free::learn
