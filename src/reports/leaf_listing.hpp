#pragma once
// The listing of chosen terminal nodes (`show_leaf_coefficients`): for each, in left-to-right order,
// its id and either the constant it predicts or its coefficient table and encoding tables.
#include <string>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"

namespace korva_free::reports {

// The printed listing. `leaves` is "all" (the model's `leafIDs`), one node id, or a list of node ids;
// a repeated id lists its leaf once. The not-fitted AttributeError when the model has no root;
// ValueError naming the ids of split nodes or of no node, and for any other `leaves`.
std::string leaf_coefficients_text(const KORVASettings& settings, const KORVAState& state,
                                   const ShowLeafCoefficientsOptions& options = {});

}  // namespace korva_free::reports
