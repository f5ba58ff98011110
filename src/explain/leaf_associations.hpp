#pragma once
// The leaf model of "How Your Prediction Was Made": a constant when no column varies in the leaf,
// the group average when every slope is zero, otherwise up to five slopes ranked by size with their
// association ("Direct" or "Inverse") and a sentence written for the aim; in detailed mode the leaf's
// coefficient table and the encodings of its categorical predictors; and the third summary paragraph.
#include <string>
#include <vector>

#include "explain/decision_path.hpp"
#include "explain/explanation_entry.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/table.hpp"

namespace korva_free::explain {

struct LeafAssociations {
    bool zero_relevant_factors = true;              // no nonzero slope, or no varying column
    std::vector<std::string> colnamesX_nz;          // names of the nonzero slopes, in column order
    std::vector<int> nonzero_full_indices;          // their column positions
    std::vector<std::size_t> sorted_beta_ix;        // up to five positions among them, largest slope first
    std::vector<double> sorted_beta_val;            // those slopes in fitted units
    std::vector<std::string> catval_names_to_report;   // categorical predictors among the five, in order
    std::vector<std::string> decoded_levels_to_report; // the category each one's sentence names
    Table sec3_df;                                  // "Association", "What this means for you"

    int num_decoded_levels_to_report() const { return static_cast<int>(decoded_levels_to_report.size()); }
};

// The ranking and the association table of a leaf with varying columns. The slopes are ranked by
// magnitude in fitted units (scaled ones, unless the predictors are not scaled); a categorical
// predictor's sentence names the category with the largest or smallest encoding, whichever moves
// the target towards the aim.
LeafAssociations rank_associations(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                                   const Node& leaf);

// The third summary paragraph, without the empty line before it; it ends without a line end after
// the factor lists (the next output completes the line).
std::string leaf_paragraph(const KORVAState& state, const ExplainContext& c, const DecisionPath& path,
                           const LeafAssociations& assoc, const Node& leaf);

// The leaf-model part of the section and its closing lines, after `decision_path`.
LeafAssociations leaf_associations(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                                   const DecisionPath& path);

}  // namespace korva_free::explain
