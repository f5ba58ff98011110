#include "estimators/estimator_folds.hpp"

#include <algorithm>

namespace korva_free::detail {

namespace {
constexpr std::uint32_t kFoldSeed = 123;
}

int allowed_fold_count(int requested, Eigen::Index n_rows) {
    if (n_rows < 4) return 2;
    return static_cast<int>(std::min<Eigen::Index>(requested, n_rows / 2));
}

learn::Folds estimator_folds(bool time_series, int n_folds, Eigen::Index n_rows) {
    if (time_series) return learn::time_series_split(n_rows, n_folds);
    return learn::kfold_shuffled(n_rows, n_folds, kFoldSeed);
}

}  // namespace korva_free::detail
