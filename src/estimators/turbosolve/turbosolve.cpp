#include "korva_free/turbosolve.hpp"

#include "estimators/finite_input.hpp"
#include "estimators/turbosolve/turbosolve_detail.hpp"
#include "korva_free/errors.hpp"
#include "platform/learn/linear/centred_rows.hpp"
#include "platform/linalg/centring.hpp"
#include "platform/linalg/linalg.hpp"
#include "platform/pyfmt/pyfmt.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace korva_free {

namespace estimators {

bool takes_wide_path(Eigen::Index n, Eigen::Index k) {
    return n < k && (k > 2000 || static_cast<double>(k) / static_cast<double>(n) > 5.0);
}

std::vector<Eigen::Index> ridge_sample_indices(Eigen::Index k) {
    const Eigen::VectorXd positions = linalg::linspace(0.0, static_cast<double>(k - 1), 1001);
    std::vector<Eigen::Index> indices(static_cast<std::size_t>(positions.size()));
    for (Eigen::Index i = 0; i < positions.size(); ++i)
        indices[static_cast<std::size_t>(i)] = static_cast<Eigen::Index>(positions[i]);  // truncated toward zero
    return indices;
}

double automatic_ridge_penalty(const Eigen::VectorXd& diagonal, double ridge_scale) {
    const Eigen::Index k = diagonal.size();
    if (k <= 1000) return ridge_scale * linalg::numpy_mean(diagonal);
    const std::vector<Eigen::Index> indices = ridge_sample_indices(k);
    Eigen::VectorXd sampled(static_cast<Eigen::Index>(indices.size()));
    for (std::size_t i = 0; i < indices.size(); ++i) sampled(static_cast<Eigen::Index>(i)) = diagonal(indices[i]);
    return ridge_scale * linalg::numpy_mean(sampled);
}

}  // namespace estimators

namespace {

constexpr double eps = std::numeric_limits<double>::epsilon();

struct NormalEquations {
    Eigen::MatrixXd ATA;
    Eigen::VectorXd ATy;
};

void check_inputs(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const TurbosolveOptions& options) {
    if (X.rows() == 0) throw ValueError("turbosolve: X has no rows; at least one observation is needed");
    if (y.size() != X.rows())
        throw ValueError("turbosolve: y has " + std::to_string(y.size()) + " entries but X has " +
                         std::to_string(X.rows()) + " rows");
    if (const auto penalty = options.ridge.penalty(); penalty && !std::isfinite(*penalty))
        throw ValueError("turbosolve: ridge must be a finite number, got " + pyfmt::repr(*penalty));
    estimators::require_finite(X, y);
}

Eigen::MatrixXd design_matrix(const Eigen::MatrixXd& X) {
    Eigen::MatrixXd A(X.rows(), X.cols() + 1);
    A.col(0).setOnes();
    A.rightCols(X.cols()) = X;
    return A;
}

// Least squares on the design matrix [1 | X] (or X), the minimum-norm solution under `rcond`.
Eigen::VectorXd minimum_norm_betas(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, bool fit_intercept,
                                   double rcond) {
    if (!fit_intercept) return linalg::lstsq(X, y, rcond).solution;
    return linalg::lstsq(design_matrix(X), y, rcond).solution;
}

// The same least squares with every design column first brought to unit size by a power of two
// (exact), so that the cut-off relative to the largest singular value drops neither the column of
// ones beside columns of 1e300 nor columns of 1e-300 beside it.
Eigen::VectorXd equilibrated_betas(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, bool fit_intercept,
                                   double rcond) {
    Eigen::MatrixXd A = fit_intercept ? design_matrix(X) : X;
    std::vector<int> shift(static_cast<std::size_t>(A.cols()), 0);
    for (Eigen::Index j = 0; j < A.cols(); ++j) {
        const double largest = A.col(j).cwiseAbs().maxCoeff();
        if (largest == 0.0) continue;
        shift[static_cast<std::size_t>(j)] = -std::ilogb(largest);
        for (Eigen::Index i = 0; i < A.rows(); ++i) A(i, j) = std::ldexp(A(i, j), shift[static_cast<std::size_t>(j)]);
    }
    Eigen::VectorXd betas = linalg::lstsq(A, y, rcond).solution;
    for (Eigen::Index j = 0; j < betas.size(); ++j) betas(j) = std::ldexp(betas(j), shift[static_cast<std::size_t>(j)]);
    return betas;
}

// Large wide problems cut singular values off at machine precision; small ones at eps · max(n, k).
Eigen::VectorXd wide_betas(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, bool fit_intercept, Eigen::Index k) {
    const Eigen::Index n = X.rows();
    const double rcond = n * k > 8300 ? eps : eps * static_cast<double>(std::max(n, k));
    return minimum_norm_betas(X, y, fit_intercept, rcond);
}

// With an intercept the column of ones is folded in through the column sums, so no [1 | X] is built.
NormalEquations build_normal_equations(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, bool fit_intercept) {
    if (!fit_intercept) return {linalg::gram(X), linalg::transpose_times(X, y)};
    const Eigen::Index n = X.rows(), p = X.cols();
    NormalEquations ne{Eigen::MatrixXd(p + 1, p + 1), Eigen::VectorXd(p + 1)};
    ne.ATA(0, 0) = static_cast<double>(n);
    // Each column summed top to bottom, the order numpy follows for X.sum(axis=0).
    const Eigen::VectorXd sum_X = learn::column_sums(X, learn::RowSelection::all(n)).transpose();
    ne.ATA.row(0).tail(p) = sum_X.transpose();
    ne.ATA.col(0).tail(p) = sum_X;
    linalg::write_gram(X, ne.ATA.bottomRightCorner(p, p));
    ne.ATy(0) = linalg::pairwise_sum(y.data(), n);
    linalg::write_transpose_times(X, y, ne.ATy.tail(p));
    return ne;
}

// The fixed penalty, or none when the ridge is off or ridge_scale keeps every penalty out.
std::optional<double> fixed_or_uncentred_penalty(const Eigen::MatrixXd& ATA, const TurbosolveOptions& options) {
    if (options.ridge.is_off() || !(options.ridge_scale > 0.0)) return std::nullopt;
    if (options.ridge.is_automatic()) return estimators::automatic_ridge_penalty(ATA.diagonal(), options.ridge_scale);
    return options.ridge.penalty();
}

// Cholesky for the larger systems (by the coefficient count k); a failed factorisation means an
// indefinite or singular Gram, which the symmetric indefinite solver either rescues or reports as
// singular.
// `notices` receives the fallback notices; none when null.
Eigen::VectorXd solve_normal_equations(const NormalEquations& ne, Eigen::Index k, std::ostream* notices) {
    if (k < 10) return linalg::lu_solve(ne.ATA, ne.ATy);
    try {
        const Eigen::MatrixXd L = linalg::cholesky_lower(ne.ATA);
        const Eigen::VectorXd z = linalg::triangular_solve(L, ne.ATy, linalg::Triangle::Lower);
        return linalg::triangular_solve(L, z, linalg::Triangle::Lower, linalg::Transpose::Yes);
    } catch (const LinAlgError&) {
        Eigen::VectorXd betas = linalg::symmetric_solve(ne.ATA, ne.ATy);
        if (notices) *notices << "Gram matrix is not singular but severely ill-conditioned\n";
        return betas;
    }
}

// Whether the normal equations lost the data's scale: entries beyond the double range, or a varying
// column whose sum of squares fell below DBL_MIN / eps, where underflow eats its digits. Underflow
// matters only when no fixed penalty dominates the tiny Gram (a fixed ridge keeps its meaning there).
template <class Varies>
bool out_of_range(const NormalEquations& ne, Eigen::Index first_slope, bool check_underflow, Varies varies) {
    if (!ne.ATA.allFinite() || !ne.ATy.allFinite()) return true;
    if (!check_underflow) return false;
    constexpr double smallest_sum_of_squares = std::numeric_limits<double>::min() / eps;
    for (Eigen::Index j = 0; first_slope + j < ne.ATA.rows(); ++j)
        if (ne.ATA(first_slope + j, first_slope + j) < smallest_sum_of_squares && varies(j)) return true;
    return false;
}

// The normal equations as given: [1 | X]ᵀ[1 | X] (or XᵀX) with the penalty on every diagonal entry;
// none when they over- or underflow. varies(j): slope column j is not all zeros.
template <class Varies>
std::optional<Eigen::VectorXd> uncentred_betas(NormalEquations ne, const TurbosolveOptions& options, Eigen::Index k,
                                               std::ostream* notices, Varies varies) {
    const auto penalty = fixed_or_uncentred_penalty(ne.ATA, options);
    const bool fixed = penalty && options.ridge.is_fixed();
    if (out_of_range(ne, options.fit_intercept ? 1 : 0, !fixed, varies)) return std::nullopt;
    if (penalty) ne.ATA.diagonal().array() += *penalty;
    return solve_normal_equations(ne, k, notices);
}

// The automatic ridge with an intercept: the slopes from the centred columns with the penalty scaled
// from them, the intercept unpenalised. Offsets of the columns then move the intercept alone. None
// when the centred products over- or underflow.
std::optional<Eigen::VectorXd> centred_ridge_betas(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                                                   double ridge_scale, Eigen::Index k, std::ostream* notices) {
    const Eigen::Index n = X.rows(), p = X.cols();
    Eigen::VectorXd centres(p);
    std::vector<bool> varies(static_cast<std::size_t>(p));
    bool any_varies = false;
    for (Eigen::Index j = 0; j < p; ++j) {
        const linalg::ColumnCentre c = linalg::column_centre(X.col(j).data(), n);
        centres(j) = c.value;
        varies[static_cast<std::size_t>(j)] = !c.constant;
        any_varies = any_varies || !c.constant;
    }
    const double y_centre = linalg::column_centre(y.data(), n).value;
    Eigen::VectorXd betas(k);
    betas.tail(p).setZero();
    if (any_varies) {
        linalg::CentredProducts centred = linalg::centred_products(X, centres, y, y_centre);
        NormalEquations ne{std::move(centred.gram), std::move(centred.transpose_times_y)};
        if (out_of_range(ne, 0, true, [&](Eigen::Index j) { return varies[static_cast<std::size_t>(j)]; }))
            return std::nullopt;
        ne.ATA.diagonal().array() += estimators::automatic_ridge_penalty(ne.ATA.diagonal(), ridge_scale);
        betas.tail(p) = solve_normal_equations(ne, k, notices);
    }
    betas(0) = y_centre - centres.dot(betas.tail(p));
    return betas;
}

// `solve` gives the betas from the normal equations, or none when they over- or underflow (data
// scaled by 1e±300, say), which leaves the problem to least squares on the equilibrated design matrix,
// quietly, as nothing is singular; a singular system falls back to least squares with its notice.
// design() gives X (with n rows), asked for only on those two routes.
template <class Solve, class Design>
Eigen::VectorXd betas_or_least_squares(Solve solve, Design design, const Eigen::VectorXd& y,
                                       const TurbosolveOptions& options, Eigen::Index n, Eigen::Index k,
                                       std::ostream* notices) {
    const double rcond = eps * static_cast<double>(std::max(n, k));
    std::optional<Eigen::VectorXd> betas;
    try {
        betas = solve();
    } catch (const LinAlgError&) {
        Eigen::VectorXd fallback = minimum_norm_betas(design(), y, options.fit_intercept, rcond);
        if (notices)
            *notices << (options.ridge.is_off() ? "Singular Gram and no ridge penalty. Fallback solver triggered.\n"
                                                 : "Singular Gram and not enough ridge penalty. Fallback solver "
                                                   "triggered.\n");
        return fallback;
    }
    if (betas && betas->allFinite()) return *betas;
    return equilibrated_betas(design(), y, options.fit_intercept, rcond);
}

Eigen::VectorXd normal_equation_betas(const Eigen::MatrixXd& X, const Eigen::VectorXd& y,
                                      const TurbosolveOptions& options, std::ostream* notices) {
    const Eigen::Index k = X.cols() + (options.fit_intercept ? 1 : 0);
    const bool centred = options.fit_intercept && options.ridge.is_automatic() && options.ridge_scale > 0.0;
    const auto solve = [&]() -> std::optional<Eigen::VectorXd> {
        if (centred) return centred_ridge_betas(X, y, options.ridge_scale, k, notices);
        return uncentred_betas(build_normal_equations(X, y, options.fit_intercept), options, k, notices,
                               [&](Eigen::Index j) { return !X.col(j).isZero(0.0); });
    };
    return betas_or_least_squares(solve, [&]() -> const Eigen::MatrixXd& { return X; }, y, options, X.rows(), k,
                                  notices);
}

double residual_sum_of_squares(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const Eigen::VectorXd& betas,
                               bool fit_intercept) {
    Eigen::VectorXd residuals = y;
    if (fit_intercept) {
        residuals.noalias() -= X * betas.tail(X.cols());
        residuals.array() -= betas(0);
    } else {
        residuals.noalias() -= X * betas;
    }
    return residuals.dot(residuals);
}

}  // namespace

namespace estimators {

Eigen::VectorXd solve_formed_system(Eigen::MatrixXd XTX, Eigen::VectorXd XTy, const TurbosolveOptions& options,
                                    const DesignMatrix& design, const Eigen::VectorXd& y, std::ostream& out) {
    assert(!options.fit_intercept && XTX.rows() == XTy.size() && "a formed system has no intercept row");
    const Eigen::Index k = XTX.rows();
    std::optional<Eigen::MatrixXd> X;  // built at most once, and only when a route needs the rows
    const auto rows = [&]() -> const Eigen::MatrixXd& {
        if (!X) X = design();
        return *X;
    };
    std::ostream* notices = options.verbose > 0 ? &out : nullptr;
    const auto solve = [&] {
        return uncentred_betas({std::move(XTX), std::move(XTy)}, options, k, notices,
                               [&](Eigen::Index j) { return !rows().col(j).isZero(0.0); });
    };
    return betas_or_least_squares(solve, rows, y, options, y.size(), k, notices);
}

Eigen::VectorXd solve_formed_system(Eigen::MatrixXd XTX, Eigen::VectorXd XTy, const TurbosolveOptions& options,
                                    const DesignMatrix& design, const Eigen::VectorXd& y) {
    return solve_formed_system(std::move(XTX), std::move(XTy), options, design, y, std::cout);
}

TurbosolveResult turbosolve(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const TurbosolveOptions& options,
                            std::ostream& notices) {
    check_inputs(X, y, options);
    const Eigen::Index k = X.cols() + (options.fit_intercept ? 1 : 0);
    TurbosolveResult result;
    result.betas = takes_wide_path(X.rows(), k)
                       ? wide_betas(X, y, options.fit_intercept, k)
                       : normal_equation_betas(X, y, options, options.verbose > 0 ? &notices : nullptr);
    if (options.SSE) result.SSE = residual_sum_of_squares(X, y, result.betas, options.fit_intercept);
    return result;
}

}  // namespace estimators

TurbosolveResult turbosolve(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const TurbosolveOptions& options) {
    return estimators::turbosolve(X, y, options, std::cout);
}

}  // namespace korva_free
