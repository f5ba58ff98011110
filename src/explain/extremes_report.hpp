#pragma once
// "Where this Profile Stands", second half: the predictor rows of the extremes table (taken in the
// order of the side of the aim until its displayed effects cover the requested share and the other
// side's cover half of it, at most 9, never one left out alone), the others row, the prediction
// rows, and the fourth summary paragraph on how the profile's differences from the extreme on the
// side of the aim held its prediction back.
#include <Eigen/Core>
#include <string>
#include <vector>

#include "explain/closest_profile.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/extremes.hpp"
#include "explain/leaf_associations.hpp"
#include "korva_free/table.hpp"

namespace korva_free::explain {

struct ExtremesTable {
    std::vector<Eigen::Index> rows;  // predictor positions of the predictor rows, in table order
    Table extreme_profiles_df;       // "∆Prediction", "Low", "Requested", "High", "∆Prediction" (or one side)
};

// The table of the present sides; none when neither extreme could be explained. With one side the
// rows follow that side alone.
std::optional<ExtremesTable> extremes_table(const ExplainContext& c, const ClosestProfile& closest, const Extremes& ext);

// The fourth summary paragraph's sentence, when the extreme on the side of the aim is present and
// a row held the prediction back (or the profile already reaches that extreme).
std::optional<std::string> extremes_sentence(const ExplainContext& c, const KORVAState& state, const Extremes& ext,
                                             const ExtremesTable& table);

// Prints the table (outside summary mode) and the paragraph (every mode).
void extremes_report(const ExplainContext& c, const KORVAState& state, const ClosestProfile& closest,
                     const LeafAssociations& leaf, const Extremes& ext);

}  // namespace korva_free::explain
