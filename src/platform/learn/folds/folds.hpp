#pragma once
// Fold splitters. Each returns the (training positions, test positions) pairs in the order the
// folds are used, both lists ascending, exactly as scikit-learn's splitters yield them.
#include <Eigen/Core>

#include <cstdint>
#include <vector>

#include "korva_free/learning_types.hpp"

namespace korva_free::learn {

// The public folds type under the facility's names.
using Folds = FoldSplits;
using Fold = Folds::value_type;  // (train, test)
using IndexList = Fold::first_type;

// KFold(k, shuffle=True, random_state=seed): the rows are shuffled by numpy's legacy
// RandomState(seed).shuffle and cut into k consecutive test parts, the first n % k of them one row
// longer. ValueError when k < 2 or k > n.
Folds kfold_shuffled(Eigen::Index n, int k, std::uint32_t seed);

// KFold(k) without shuffling: consecutive test blocks in row order.
Folds kfold(Eigen::Index n, int k);

// TimeSeriesSplit(k): k consecutive test blocks of n / (k + 1) rows ending at the last row, each
// fold training on every row before its block. ValueError when k < 2 or k + 1 > n.
Folds time_series_split(Eigen::Index n, int k);

// The fold count a sample of n rows allows the cross-validated estimators: 2 below 4 rows, otherwise
// at most half the rows (so that every test part holds at least two rows).
int allowed_fold_count(int requested, Eigen::Index n_rows);

}  // namespace korva_free::learn
