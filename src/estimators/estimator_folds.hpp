#pragma once
// The splitter the cross-validated regression estimators use, chosen by their time-series flag. The
// fold count they may ask for is learn::allowed_fold_count.
#include <Eigen/Core>

#include "platform/learn/folds/folds.hpp"

namespace korva_free::estimators {

// Forward-chaining time-series folds, or shuffled k-fold with seed 123.
learn::Folds estimator_folds(bool time_series, int n_folds, Eigen::Index n_rows);

}  // namespace korva_free::estimators
