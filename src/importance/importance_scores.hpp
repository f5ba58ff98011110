#pragma once
// From raw per-feature scores to what callers see: spread over every column of the fitted table and
// normalised to shares with a noise floor.
#include <Eigen/Core>

#include <vector>

namespace korva_free::importance {

// A vector over all features: the k-th raw score at the k-th true position of the mask, 0 elsewhere.
Eigen::VectorXd spread_scores(const Eigen::VectorXd& raw, const std::vector<bool>& mask_used);

// The scores divided by their total; shares strictly below `tol` set to 0 and the rest divided by
// their new total. Unchanged when the total is not positive (all zero, or NaN); the plain shares
// when `tol` would floor every one of them.
Eigen::VectorXd normalized_shares(const Eigen::VectorXd& scores, double tol);

}  // namespace korva_free::importance
