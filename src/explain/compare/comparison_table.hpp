#pragma once
// The profile comparison table (the selected features' values in both profiles beside their effects
// on the prediction difference, the left-out features in one row, the predictions with and without
// truncation) and the sentence on how the first prediction stands against the second and which
// listed features push it that way.
#include <string>
#include <vector>

#include "explain/compare/comparison_entry.hpp"
#include "explain/compare/difference_effects.hpp"
#include "explain/compare/prediction_difference.hpp"
#include "korva_free/table.hpp"

namespace korva_free::explain {

// The table as labelled text columns "Profile 1", "Profile 2" and "Effect".
Table profile_comparison_table(const ComparisonInputs& inputs, const PredictionDifference& difference,
                               const DifferenceEffects& effects);

// The predictions the narrative and the conclusion speak of: the untruncated ones when truncation
// changes the sign of the difference (`ignore_truncation`), else the predictions as made.
struct NarrativePredictions {
    double pred_x1 = 0.0, pred_x2 = 0.0;
    bool ignore_truncation = false;
};
NarrativePredictions narrative_predictions(const PredictionDifference& difference);

// The phrase of the selected feature j with the arrow of its effect: "higher age (⬆)",
// "missing bmi (⬇)", "smoker being 'yes' instead of 'no' (⬆)".
std::string factor_phrase(const ComparisonInputs& inputs, std::size_t j, double effect);

// The prediction-difference sentence.
std::string prediction_difference_sentence(const ComparisonInputs& inputs, const PredictionDifference& difference,
                                           const DifferenceEffects& effects, const NarrativePredictions& n);

// The section (only with effects available): the table outside summary mode, then the sentence.
NarrativePredictions comparison_table(const ComparisonInputs& inputs, const PredictionDifference& difference,
                                      const DifferenceEffects& effects);

}  // namespace korva_free::explain
