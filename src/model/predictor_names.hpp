#pragma once
// The predictor names a fitted model keeps (colnamesX), which the reports, explanations and importance
// read by column position: their count must still be the one the model was fitted on.
#include "korva_free/korva_state.hpp"

namespace korva_free::model {

// AttributeError "colnamesX holds <k> names, but the model was fitted on <p> predictors; restore the
// names or fit again" when the caller has changed the names' count since the fit. Nothing when the
// names are not set (each caller has its own not-fitted error) or no fit has counted the predictors.
void check_predictor_names(const KORVAState& state);

}  // namespace korva_free::model
