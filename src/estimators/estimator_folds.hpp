#pragma once
// Fold set-up shared by the cross-validated estimators: the fold count that a sample size allows and
// the splitter chosen by the time-series flag.
#include <Eigen/Core>

#include "platform/learn/folds.hpp"

namespace korva_free::detail {

// 2 folds below 4 rows, otherwise at most half the rows.
int allowed_fold_count(int requested, Eigen::Index n_rows);

// Forward-chaining time-series folds, or shuffled k-fold with seed 123.
learn::Folds estimator_folds(bool time_series, int n_folds, Eigen::Index n_rows);

}  // namespace korva_free::detail
