/*
 * Maps the option texts of the settings to the kinds the code branches on, comparing exactly, so
 * the texts must already be lower-case.
 */
#include "model/option_kinds.hpp"

#include <string>

#include "korva_free/errors.hpp"

namespace korva_free::model {

LeafEstimator leaf_estimator_of(std::string_view model_in_leaves) {
    return model_in_leaves == "sarvo" ? LeafEstimator::sarvo : LeafEstimator::adaptive_net;
}

DepthSearch depth_search_of(std::string_view CV) {
    // "Pro" would reach the throw below; "pro", as settings_from stores it, matches.
    if (CV == "pro") return DepthSearch::progressive;
    if (CV == "standard") return DepthSearch::standard;
    if (CV == "none") return DepthSearch::none;
    throw ValueError(std::string(kDepthSearchError));
}

std::optional<ScalerKind> scaling_of(std::string_view scaling) {
    if (scaling == "none") return std::nullopt;
    return scaler_kind(scaling);
}

bool is_scaled(const KORVASettings& settings) { return scaling_of(settings.scaling).has_value(); }

}  // namespace korva_free::model
