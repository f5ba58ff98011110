/*
 * Reduces the error table to a column index: the caller tries the shortcut first and computes
 * spreads only if it fails.
 */
#include "validation/standard_rules.hpp"

#include <cmath>

#include "validation/fold_score.hpp"

namespace korva_free::validation {

namespace {

constexpr double kHighAccuracy = 0.01;
constexpr double kShortcutRatio = 1000.0;

}  // namespace

bool first_depth_shortcut(const Eigen::VectorXd& mean_scores) {
    const double first = mean_scores[0];
    // A first mean of 0.008 wins if the smallest exceeds 0.000008. Exactly 0 or NaN does not pass.
    return first < kHighAccuracy && present_min(mean_scores) > first / kShortcutRatio;
}

Eigen::VectorXd standard_errors(const Eigen::MatrixXd& result) {
    const Eigen::Index effective = present_counts(result.col(0))[0];
    if (effective == 0) return Eigen::VectorXd::Zero(result.cols());
    return column_spreads(result) / std::sqrt(static_cast<double>(effective));
}

// At least one mean must be present, or min_loc runs past the end; the driver returns earlier when
// all are NaN.
int within_se_column(const Eigen::VectorXd& mean_scores, const Eigen::VectorXd& SE_scores, double seDepth) {
    const double smallest = present_min(mean_scores);
    Eigen::Index min_loc = 0;
    while (min_loc < mean_scores.size() && !(mean_scores[min_loc] == smallest)) ++min_loc;
    // Means 0.50, 0.42, 0.40 with error 0.03 and seDepth 1 give 0.43, hence column 1.
    const double upper_bound = mean_scores[min_loc] + seDepth * SE_scores[min_loc];
    for (Eigen::Index j = 0; j < mean_scores.size(); ++j)
        if (mean_scores[j] <= upper_bound) return static_cast<int>(j);
    return static_cast<int>(min_loc);
}

}  // namespace korva_free::validation
