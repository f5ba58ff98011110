/*
 * Decides which kind of model a fit builds and words the line announcing it. The choice depends
 * only on the numbers passed in, and the notices take the chosen road as given, so they must
 * receive the same row count and settings that led to it.
 */
#include "training/road_choice.hpp"

#include "model/option_kinds.hpp"

namespace korva_free::training {

// The order of the tests matters. With n = 10 and p = 9 the first one holds (10 <= 10), so the
// inline root wins even if depth 0 was requested. An unset depth does not compare equal to 0 and
// falls through to the later tests.
Road choose_road(int n, int p, const std::optional<int>& max_depth, int min_samples_split, int n_folds) {
    if (n <= p + 1) return Road::inline_root;
    if (max_depth == 0) return Road::requested_depth0;
    if (n <= min_samples_split || n_folds == 1) return Road::no_split;
    if (n_folds > 1) return Road::cross_validation;
    // Reached with a fold count below 1, since 1 and above have returned already.
    return Road::final_tree;
}

std::string model_family_with_article(const KORVASettings& settings) {
    switch (model::leaf_estimator_of(settings.model_in_leaves)) {
        case model::LeafEstimator::sarvo: return "a Sarvo";
        case model::LeafEstimator::adaptive_net: return "an Adaptive Net";
    }
    return "an Adaptive Net";
}

std::string road_notice(Road road, const KORVASettings& settings, int n) {
    const std::string family = model_family_with_article(settings);
    const bool verbose = settings.verboseCV > 0;
    switch (road) {
        case Road::inline_root:
            return "n ≤ p + 1: fitting just " + family + " model\n";
        case Road::requested_depth0:
            return "Desired (or determined) max depth of 0: fitting just " + family + " model.\n";
        case Road::no_split:
            if (!verbose) return "";
            // Two causes lead to this road. The sample size is tested first, as in `choose_road`,
            // so the message names the small sample when both hold.
            if (n <= settings.min_samples_split)
                return "Sample size of " + std::to_string(n) + " does not exceed " +
                       std::to_string(settings.min_samples_split) + " required to split.\n   Fitting just " + family +
                       " model.\n";
            return "n_folds set to 1: Fitting just " + family + " model.\n";
        case Road::cross_validation:
        case Road::final_tree:
            return "";
    }
    return "";
}

std::string depth0_after_cross_validation_notice(const KORVASettings& settings) {
    if (settings.verboseCV <= 0) return "";
    return "(Fitting just " + model_family_with_article(settings) + " model).\n";
}

}  // namespace korva_free::training
