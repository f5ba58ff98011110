#pragma once
// scikit-learn 1.2's StratifiedKFold(n_splits) without shuffling, the splitter that
// LogisticRegressionCV builds for an integer cv: every class is dealt to the test parts in blocks,
// in row order, with per-fold class counts taken round robin over the sorted labels.
#include <Eigen/Core>

#include "platform/learn/folds/folds.hpp"

namespace korva_free::learn {

// (train, test) pairs, both ascending, for labels given as class codes (any integers).
// ValueError when n_splits < 2, when it exceeds the number of rows or every class size; a
// UserWarning when it exceeds the smallest class size.
Folds stratified_kfold(const Eigen::VectorXi& labels, int n_splits);

}  // namespace korva_free::learn
