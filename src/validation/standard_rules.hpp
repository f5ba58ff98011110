#pragma once
// The choice rule of standard cross-validation on its folds × depths table of error ratios: a first
// depth that is already almost perfect wins at once; otherwise the shallowest depth whose mean error
// lies within seDepth standard errors of the smallest mean error.
#include <Eigen/Core>

namespace korva_free::validation {

// The first depth is almost perfect and clearly worse than none: mean error below 0.01 and the
// smallest mean above a thousandth of it.
bool first_depth_shortcut(const Eigen::VectorXd& mean_scores);
// Per column, the population spread of its present errors over √n_folds_effective (the folds that
// scored the first column); 0 everywhere when none did.
Eigen::VectorXd standard_errors(const Eigen::MatrixXd& result);
// The first column whose mean error is within seDepth standard errors of the smallest mean (means
// that are NaN never qualify; the smallest mean's own column when none does).
int within_se_column(const Eigen::VectorXd& mean_scores, const Eigen::VectorXd& SE_scores, double seDepth);

}  // namespace korva_free::validation
