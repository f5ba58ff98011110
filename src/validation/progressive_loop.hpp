#pragma once
// The fold loop of progressive cross-validation: as many folds as candidate depths; each fold grows
// one tree at the deepest live depth, prunes it to every smaller live depth and scores each in four
// prediction variants (basic, global truncation, leaf-mean averaging with psi 0.1, both); from the
// second fold on it stops early at high accuracy or eliminates one depth.
#include <Eigen/Core>
#include <optional>
#include <vector>

#include "korva_free/value.hpp"
#include "platform/learn/folds/folds.hpp"
#include "validation/depth_choice.hpp"
#include "validation/fold_work.hpp"
#include "validation/progressive_rules.hpp"

namespace korva_free::validation {

struct ProgressiveFolds {
    std::optional<DepthChoice> early_stop;    // the outcome of a high-accuracy early stop
    ByVariant<Eigen::MatrixXd> result{};      // error ratios, folds × depths, NaN where not scored
    std::vector<std::optional<int>> depth_list_copy;  // eliminated depths are empty
    std::vector<int> alive_ix;                // live columns; one after the last fold
    std::vector<int> n_in_folds;
};

// Runs the k folds of `fold_set` over the ascending `depth_list` (k entries). An early stop returns
// its whole outcome (tables, figures, options) and prints its completion; otherwise the loop returns
// its tables and fold sizes for the driver.
ProgressiveFolds progressive_folds(FoldWork& work, const learn::Folds& fold_set, const std::vector<int>& depth_list,
                                   const Number& seDepth, double start_time0);

}  // namespace korva_free::validation
