#pragma once
// What both cross-validation drivers record of their folds: the mean training-fold size (and, in
// time-series mode, every size), the size-weighted R² of time-series folds and the cross-validated R²
// that the training report shows.
#include <Eigen/Core>
#include <vector>

#include "validation/depth_choice.hpp"

namespace korva_free::validation {

// n_root_cv_avg, and n_in_folds in time-series mode.
void record_fold_sizes(DepthChoice& choice, const std::vector<int>& n_in_folds, bool TS);

// Σ weight · R² / Σ weight over the folds whose R² is present.
double weighted_fold_mean(const Eigen::Ref<const Eigen::VectorXd>& fold_R2, const std::vector<double>& weights);

// The report's record: the average, the present fold values of the chosen column and the sample
// size text (the fold sizes in time-series mode, their rounded mean otherwise).
CrossValidatedR2 cross_validated_R2(double R2_CV_Avg, const Eigen::Ref<const Eigen::VectorXd>& fold_R2,
                                    const DepthChoice& choice);

}  // namespace korva_free::validation
