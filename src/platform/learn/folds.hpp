#pragma once
// Fold splitters. Each returns the (training positions, test positions) pairs in the order the
// folds are used, both lists ascending, exactly as scikit-learn's splitters yield them.
#include <Eigen/Core>

#include <cstdint>
#include <utility>
#include <vector>

namespace korva_free::learn {

using IndexList = std::vector<Eigen::Index>;
using Fold = std::pair<IndexList, IndexList>;  // (train, test)
using Folds = std::vector<Fold>;

// KFold(k, shuffle=True, random_state=seed): the rows are shuffled by numpy's legacy
// RandomState(seed).shuffle and cut into k consecutive test parts, the first n % k of them one row
// longer. ValueError when k < 2 or k > n.
Folds kfold_shuffled(Eigen::Index n, int k, std::uint32_t seed);

// KFold(k) without shuffling: consecutive test blocks in row order.
Folds kfold(Eigen::Index n, int k);

// TimeSeriesSplit(k): k consecutive test blocks of n / (k + 1) rows ending at the last row, each
// fold training on every row before its block. ValueError when k < 2 or k + 1 > n.
Folds time_series_split(Eigen::Index n, int k);

}  // namespace korva_free::learn
