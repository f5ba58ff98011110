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

// The signed effect of moving a feature: Σ sᵢ·Δŷᵢ over the n rows, divided by the share of rows that
// moved (sᵢ ≠ 0, a NaN sign included) and by their count; 0 when no row moved. sign_at(i) gives sᵢ.
template <class SignAt>
double signed_mean_change(Eigen::Index n, SignAt sign_at, const Eigen::VectorXd& diff_y) {
    Eigen::Index moved = 0;
    double dot = 0.0;
    for (Eigen::Index i = 0; i < n; ++i) {
        const double s = sign_at(i);
        moved += s != 0.0;
        dot += s * diff_y(i);
    }
    if (moved == 0) return 0.0;
    const double prop_nonzeros = static_cast<double>(moved) / static_cast<double>(n);
    return dot / prop_nonzeros / static_cast<double>(moved);
}

}  // namespace korva_free::importance
