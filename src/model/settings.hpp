#pragma once
// The model's settings: settled from the constructor's options, and written as the name=value list
// of the model's text form. One table of the 24 settings drives both.
#include <string>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"

namespace korva_free::model {

// The options as stored: model_in_leaves, scaling and CV lower-cased; truncGlobal 'auto' is false and
// psi 'auto' is 1; every other option unchanged.
KORVASettings settings_from(const KORVAOptions& options);

// The settings a new fit starts from: a setting that still holds the value the last fit left goes back
// to the caller's configuration; one the caller assigned since then keeps the assigned value.
KORVASettings restart_settings(const KORVASettings& current, const KORVASettings& configured,
                               const KORVASettings& settled);

// The leaf solvers' tolerance: `EN_tol` when it holds a real number; 'auto' and an integer (1, say)
// leave it to the caller's rule, `rule_value`.
double solver_tolerance(const AutoOr<Number>& EN_tol, double rule_value);

// "min_samples_split=6, max_depth=None, …, verboseCV=1": every setting in constructor order, each
// value in Python's repr.
std::string settings_text(const KORVASettings& settings);

}  // namespace korva_free::model
