#pragma once
// The decisions inside turbosolve, exposed for tests: which path a shape takes and the automatic
// ridge penalty; and its normal-equation route on a system the caller has already formed.
#include <Eigen/Core>

#include <functional>
#include <iosfwd>
#include <vector>

#include "korva_free/turbosolve.hpp"

namespace korva_free::estimators {

// turbosolve with its fallback notices written to `notices` (the public form writes them to standard
// output), so that a caller can collect them apart from what other threads print.
TurbosolveResult turbosolve(const Eigen::MatrixXd& X, const Eigen::VectorXd& y, const TurbosolveOptions& options,
                            std::ostream& notices);

// Very wide problems skip the normal equations: fewer rows than coefficients and either more than
// 2000 coefficients or more than five per row.
bool takes_wide_path(Eigen::Index n, Eigen::Index k);

// The diagonal positions the automatic ridge averages when k > 1000: 1001 evenly spaced positions
// from 0 to k - 1, computed as numpy.linspace computes them and truncated toward zero.
std::vector<Eigen::Index> ridge_sample_indices(Eigen::Index k);

// ridge_scale × the mean of the Gram diagonal (of the sampled entries when it has more than 1000).
double automatic_ridge_penalty(const Eigen::VectorXd& diagonal, double ridge_scale);

// turbosolve without intercept on XᵀX and Xᵀy formed by the caller (a block of a larger Gram matrix,
// say): the ridge (automatic: ridge_scale × the mean of diag XᵀX), LU or Cholesky by size, the
// symmetric fallback and its notice. Only when the system proves singular, or its products over- or
// underflow (a varying column with a tiny sum of squares), is the design needed: `design` then builds
// X, once, for least squares against y. The caller has checked that turbosolve takes
// the normal equations for this shape (not takes_wide_path); options.fit_intercept must be false and
// options.SSE is not read.
using DesignMatrix = std::function<Eigen::MatrixXd()>;
// Its notices go to `notices`; the form without a stream writes them to standard output.
Eigen::VectorXd solve_formed_system(Eigen::MatrixXd XTX, Eigen::VectorXd XTy, const TurbosolveOptions& options,
                                    const DesignMatrix& design, const Eigen::VectorXd& y, std::ostream& notices);
Eigen::VectorXd solve_formed_system(Eigen::MatrixXd XTX, Eigen::VectorXd XTy, const TurbosolveOptions& options,
                                    const DesignMatrix& design, const Eigen::VectorXd& y);

}  // namespace korva_free::estimators
