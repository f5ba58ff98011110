#pragma once
// Standard cross-validation: every fold grows one tree at the largest candidate depth, prunes it to
// each smaller depth and scores all of them (with the depth-0 linear model when 0 is a candidate);
// the driver chooses the shallowest depth whose mean error lies within seDepth standard errors of
// the smallest mean error.
#include <Eigen/Core>
#include <vector>

#include "korva_free/value.hpp"
#include "platform/learn/folds/folds.hpp"
#include "validation/depth_choice.hpp"
#include "validation/fold_work.hpp"
#include "validation/standard_rules.hpp"

namespace korva_free::validation {

// The fold loop's result: error ratios, folds × depths (a skipped fold keeps a NaN row), and every
// fold's training size, skipped folds included.
struct StandardFolds {
    Eigen::MatrixXd result;
    std::vector<int> n_in_folds;
};

// Runs the folds of `fold_set` over the ascending `depth_list`, printing the per-fold lines.
StandardFolds standard_folds(FoldWork& work, int n_folds, const learn::Folds& fold_set, const std::vector<int>& depth_list);

// The standard driver: shuffled k-fold (seed of the state) or forward-chaining time-series folds.
// A one-depth list returns that depth at once with nothing else produced.
DepthChoice standard_cv(FoldWork& work, int n_folds, const std::vector<int>& depth_list, const Number& seDepth);

}  // namespace korva_free::validation
