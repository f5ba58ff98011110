#pragma once
// The features in which the two profiles differ most, after the model's root scaler: the leading
// differences up to the requested share (at most ten, never one left out alone), the radar or
// dumbbell chart of them, one phrase per kept feature whose supplied values differ, and the
// sentence that sums them up.
#include <Eigen/Core>
#include <string>
#include <vector>

#include "explain/compare/comparison_entry.hpp"
#include "explain/compare/profile_similarity.hpp"
#include "explain/share_selection.hpp"

namespace korva_free::explain {

// The kept differences: positions, largest first, and the share of the total they cover in whole
// percent, rounded down (100 when the profiles do not differ after scaling).
struct KeptDifferences {
    ShareSelection selection;
    double explained_diff = 0.0;
};
KeptDifferences kept_differences(const ComparisonInputs& inputs);

// The phrase of each kept feature whose two supplied values differ ("age (50.00 vs. 38.00)",
// "smoker being 'yes' instead of 'no'", "bmi (missing vs. 31.20)"), in display order.
std::vector<std::string> difference_details(const ComparisonInputs& inputs, const std::vector<Eigen::Index>& kept);

// The summing-up sentence for `details` (n of them): its qualifiers relate n to the number of
// features that differ after scaling and to the model's predictor count.
std::string differences_sentence(const ComparisonInputs& inputs, const std::vector<std::string>& details,
                                 int differing_features);

// The section.
void feature_differences(const ComparisonInputs& inputs, const ProfileSimilarity& similarity);

}  // namespace korva_free::explain
