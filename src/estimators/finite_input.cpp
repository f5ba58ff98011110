/*
 * Stops a fit on non-finite data, testing X first, so the message names X when both are bad.
 */
#include "estimators/finite_input.hpp"

#include "korva_free/errors.hpp"

namespace korva_free::estimators {

void require_finite(const Eigen::MatrixXd& X, const Eigen::VectorXd& y) {
    if (!X.allFinite()) throw ValueError("Input X contains NaN or infinity.");
    if (!y.allFinite()) throw ValueError("Input y contains NaN or infinity.");
}

}  // namespace korva_free::estimators
