#pragma once
// The progressive driver: one fold per candidate depth, the fold loop with its eliminations, then
// the depth (the survivor, or the first or second listed depth when they are almost as good) and,
// outside time-series mode, the prediction option of the final model. It hands the job to standard
// cross-validation when its first training fold would be too small.
#include <vector>

#include "korva_free/value.hpp"
#include "validation/depth_choice.hpp"
#include "validation/fold_work.hpp"

namespace korva_free::validation {

// `depth_list`: the ascending candidates. ValueError "   Length of depth_list (=n_fold) must be ≤ n.
// May choose standard CV instead." when there are more candidates than rows.
DepthChoice progressive_cv(FoldWork& work, const std::vector<int>& depth_list, const Number& seDepth);

}  // namespace korva_free::validation
