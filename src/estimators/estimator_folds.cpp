/*
 * Chooses between ordered and shuffled splits; the fixed seed makes repeated fits on equally many
 * rows use the same folds.
 */
#include "estimators/estimator_folds.hpp"

namespace korva_free::estimators {

namespace {
constexpr std::uint32_t kFoldSeed = 123;
}

// The splitters take the row count first, the reverse of the order here.
learn::Folds estimator_folds(bool time_series, int n_folds, Eigen::Index n_rows) {
    if (time_series) return learn::time_series_split(n_rows, n_folds);
    return learn::kfold_shuffled(n_rows, n_folds, kFoldSeed);
}

}  // namespace korva_free::estimators
