#pragma once
// The closing sentence of the comparison: the size of the prediction difference relative to the
// second prediction (the first when the second is 0), graded from "very small" to "very large",
// beside the similarity label.
#include <string>

#include "explain/compare/comparison_entry.hpp"

namespace korva_free::explain {

// The sentence without its heading. `pred_delta` is the difference of the predictions as made;
// `pred_x1` and `pred_x2` are those the narrative spoke of.
std::string conclusion_sentence(const ComparisonInputs& inputs, const std::string& sim_qualitative, double pred_delta,
                                double pred_x1, double pred_x2);

// The section: an empty line, the heading outside summary mode, the sentence.
void comparison_conclusion(const ComparisonInputs& inputs, const std::string& sim_qualitative, double pred_delta,
                           double pred_x1, double pred_x2);

}  // namespace korva_free::explain
