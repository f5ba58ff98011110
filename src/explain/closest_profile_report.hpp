#pragma once
// The closest-profile table and the report's second summary paragraph: the predictors whose effects
// cover the requested share (at most 9, never one left out alone) with the rest in one row, the
// "Prediction" row and, when either prediction was truncated, the "Prediction (w/o truncation)"
// row; then how far the requested prediction lies from the closest one and what would close the gap.
#include <string>
#include <vector>

#include "explain/closest_profile.hpp"
#include "explain/explanation_entry.hpp"
#include "korva_free/table.hpp"

namespace korva_free::explain {

struct ClosestProfileTable {
    Table closest_profile_df;                  // "Requested", "Closest", "Effect", rows labelled
    std::vector<Eigen::Index> rows;            // predictor positions of the effect rows, largest effect first
    std::string adverb;                        // "entirely " or "mainly "
    std::vector<std::string> effect_texts;     // the marked "Effect" text of each effect row
    std::string trunc_explainer;               // ", if we ignore prediction truncation" or empty
};

// The table of a found closest profile; nothing is printed.
ClosestProfileTable closest_profile_table(const ExplainContext& c, const ClosestProfile& closest);

// The second summary paragraph (one line) for the table's rows.
std::string closest_profile_paragraph(const ExplainContext& c, const KORVAState& state,
                                      const ClosestProfile& closest, const ClosestProfileTable& table);

// Prints the table (outside summary mode) and, in every mode, the paragraph after an empty line.
void closest_profile_report(const ExplainContext& c, const KORVAState& state, const ClosestProfile& closest);

}  // namespace korva_free::explain
