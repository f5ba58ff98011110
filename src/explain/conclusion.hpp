#pragma once
// The conclusion of the explanation: up to three top drivers of the prediction in one sentence, each
// with its level word and an arrow for the direction it moves the target. The drivers are the key
// factors while Shapley values are within reach (fewer than 250 predictors), else the leaf's largest
// slopes.
#include <optional>
#include <string>
#include <vector>

#include "explain/explanation_entry.hpp"
#include "explain/key_factors.hpp"
#include "explain/leaf_associations.hpp"
#include "korva_free/korva_state.hpp"

namespace korva_free::explain {

struct Driver {
    std::string name;
    double value;           // its contribution or slope: "⬆" above 0, "⬇" otherwise
    std::string level_word; // its entry of the profile's level words
};

// The drivers the conclusion names, largest first (at most three).
std::vector<Driver> top_drivers(const ExplainContext& c, const std::optional<KeyFactors>& key,
                                const LeafAssociations& leaf);

// "very high age (charges ⬆)", or for a categorical driver "smoker ('yes': charges ⬆)".
std::string driver_phrase(const Driver& driver, bool categorical, const std::string& nameY);

// Prints the conclusion: its heading and sentence, or the line that no factor dominates.
void conclusion(const ExplainContext& c, const KORVAState& state, const std::optional<KeyFactors>& key,
                const LeafAssociations& leaf);

}  // namespace korva_free::explain
