#include "model/predictor_names.hpp"

#include <string>

#include "korva_free/errors.hpp"

namespace korva_free::model {

void check_predictor_names(const KORVAState& state) {
    // A fit counts at least one predictor; a state that no fit wrote has no count to hold the names to.
    if (!state.colnamesX || state.p_root == 0 || state.colnamesX->size() == static_cast<std::size_t>(state.p_root))
        return;
    throw AttributeError("colnamesX holds " + std::to_string(state.colnamesX->size()) +
                         " names, but the model was fitted on " + std::to_string(state.p_root) +
                         " predictors; restore the names or fit again");
}

}  // namespace korva_free::model
