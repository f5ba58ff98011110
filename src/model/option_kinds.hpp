#pragma once
// The kinds behind the option texts the settings keep (lower-cased, as the caller may assign them):
// each text is checked where the option is first used, read into its kind where it is needed, and the
// code branches on the kind, never on the text.
#include <optional>
#include <string_view>

#include "korva_free/korva_settings.hpp"
#include "korva_free/scaler.hpp"

namespace korva_free::model {

// The estimator fitted in the leaves and at the root.
enum class LeafEstimator { sarvo, adaptive_net };

// How fit chooses the depth: progressive or standard cross-validation, or no search at all.
enum class DepthSearch { progressive, standard, none };

// The error of a `CV` text that names no depth search, and of a search asked to run for "none".
inline constexpr std::string_view kDepthSearchError = "CV must be one of {Pro, standard, none}";

// "sarvo" selects Sarvo; any other text the adaptive elastic net (the option is never refused).
LeafEstimator leaf_estimator_of(std::string_view model_in_leaves);

// "pro", "standard" or "none"; ValueError kDepthSearchError for any other text.
DepthSearch depth_search_of(std::string_view CV);

// The scaler of the linear models for "robs", "stds" or "minmaxs", none for "none"; any other text
// raises ValueError "scaling must be one of {'RobS', 'StdS', 'MinMaxS', 'none'}".
std::optional<ScalerKind> scaling_of(std::string_view scaling);

// Whether the settings' linear models work on scaled columns (their `scaling` is not "none").
bool is_scaled(const KORVASettings& settings);

}  // namespace korva_free::model
