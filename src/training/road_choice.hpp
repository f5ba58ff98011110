#pragma once
// The choice, after the root data are prepared, between a single root linear model and a tree, and
// the notices of each road.
#include <optional>
#include <string>

#include "korva_free/korva_settings.hpp"

namespace korva_free::training {

enum class Road {
    inline_root,       // n <= p + 1: the root model fitted inline
    requested_depth0,  // max_depth 0: the root model step
    no_split,          // too few rows to split, or one fold: the root model step
    cross_validation,  // the depth chosen by cross-validation
    final_tree,        // the requested or default depth
};

// The first road whose condition holds, in the order of the enumeration.
Road choose_road(int n, int p, const std::optional<int>& max_depth, int min_samples_split, int n_folds);

// "Sarvo" when the leaves hold Sarvo models, "Adaptive Net" otherwise, with its article ("a Sarvo",
// "an Adaptive Net").
std::string model_family_with_article(const KORVASettings& settings);

// The lines a road prints before it fits anything (the inline root and depth-0 lines at every
// verbosity, the others only with verboseCV > 0); empty for the tree roads.
std::string road_notice(Road road, const KORVASettings& settings, int n);

// The line that follows a cross-validated choice of depth 0 (verboseCV > 0).
std::string depth0_after_cross_validation_notice(const KORVASettings& settings);

}  // namespace korva_free::training
