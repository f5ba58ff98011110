#pragma once
// The decisions inside turbosolve, exposed for tests: which path a shape takes and the automatic
// ridge penalty.
#include <Eigen/Core>

#include <vector>

namespace korva_free::estimators {

// Very wide problems skip the normal equations: fewer rows than coefficients and either more than
// 2000 coefficients or more than five per row.
bool takes_wide_path(Eigen::Index n, Eigen::Index k);

// The diagonal positions the automatic ridge averages when k > 1000: 1001 evenly spaced positions
// from 0 to k - 1, computed as numpy.linspace computes them and truncated toward zero.
std::vector<Eigen::Index> ridge_sample_indices(Eigen::Index k);

// ridge_scale × the mean of the Gram diagonal (of the sampled entries when it has more than 1000).
double automatic_ridge_penalty(const Eigen::VectorXd& diagonal, double ridge_scale);

}  // namespace korva_free::estimators
