/*
 * Turns raw scores into full-length vectors and into shares with small values removed. Both
 * functions leave their input unchanged, and totals use pairwise summation, which limits rounding
 * error.
 */
#include "importance/importance_scores.hpp"

#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::importance {
namespace {

double total_of(const Eigen::VectorXd& v) { return linalg::pairwise_sum(v.data(), v.size()); }

}  // namespace

Eigen::VectorXd spread_scores(const Eigen::VectorXd& raw, const std::vector<bool>& mask_used) {
    Eigen::VectorXd out = Eigen::VectorXd::Zero(static_cast<Eigen::Index>(mask_used.size()));
    Eigen::Index k = 0;
    // The raw vector needs an entry for each true position, as k advances only there.
    for (std::size_t j = 0; j < mask_used.size(); ++j)
        if (mask_used[j]) out(static_cast<Eigen::Index>(j)) = raw(k++);
    return out;
}

Eigen::VectorXd normalized_shares(const Eigen::VectorXd& scores, double tol) {
    const double total = total_of(scores);
    // The negated test also catches a NaN total.
    if (!(total > 0.0)) return scores;
    const Eigen::VectorXd shares = scores / total;
    Eigen::VectorXd floored = shares;
    bool any_floored = false;
    for (double& s : floored)
        if (s < tol) {
            s = 0.0;
            any_floored = true;
        }
    if (!any_floored) return shares;
    // Scores 6, 3, 1 with tol 0.15 give shares 0.6, 0.3, 0.1; the last is floored and the others
    // divided by 0.9, giving about 0.667 and 0.333.
    const double kept = total_of(floored);
    if (!(kept > 0.0)) return shares;  // the floor would leave nothing: keep the plain shares
    return floored / kept;
}

}  // namespace korva_free::importance
