/*
 * Grades the gap between two predictions relative to the size of one of them and words it,
 * together with the profile similarity, as a closing sentence. An uncomputed prediction or two
 * zeros end in a sentence without a grade. The heading is printed separately outside summary mode,
 * while in summary mode it becomes part of the sentence.
 */
#include "explain/compare/comparison_conclusion.hpp"

#include <cmath>
#include <optional>
#include <ostream>

#include "explain/compare/prediction_difference.hpp"
#include "explain/report_text.hpp"

namespace korva_free::explain {

std::string conclusion_sentence(const ComparisonInputs& inputs, const std::string& sim_qualitative, double pred_delta,
                                double pred_x1, double pred_x2) {
    const std::string starter = inputs.summary() ? "🔸 Conclusion: " : "";
    // Tested before a base is chosen: a NaN compares unequal to 0 and would otherwise be taken as
    // the base.
    const std::string unpredicted = unpredicted_profiles(pred_x1, pred_x2);
    if (!unpredicted.empty())
        return starter + "A prediction could not be computed for " + unpredicted +
               ", so the prediction difference cannot be graded.";
    // The second prediction is the base, and the first steps in when the second is 0, which avoids
    // dividing by zero.
    const std::optional<double> non_neg_pred = pred_x2 != 0.0   ? std::optional(std::abs(pred_x2))
                                               : pred_x1 != 0.0 ? std::optional(std::abs(pred_x1))
                                                                : std::nullopt;
    if (!non_neg_pred)
        return starter + "In this case, a " + sim_qualitative +
               " profile similarity didn't yield any measurable prediction difference overall.";
    const double r = std::abs(pred_delta) / *non_neg_pred;
    // The limits are exclusive: 13 against 10 gives 0.3, "moderate", while 4 against 0 gives
    // exactly 1 and stays "large".
    const char* adj_pred_delta = r > 1.0    ? "very large"
                                 : r > 0.5  ? "large"
                                 : r > 0.2  ? "moderate"
                                 : r > 0.05 ? "small"
                                            : "very small";
    const char* ending =
        r > 0.5 ? " prediction difference, in this case." : " prediction difference overall, in this case.";
    return starter + capitalized(sim_qualitative) + " profile similarity translates into a " + adj_pred_delta + ending;
}

void comparison_conclusion(const ComparisonInputs& inputs, const std::string& sim_qualitative, double pred_delta,
                           double pred_x1, double pred_x2) {
    *inputs.out << '\n';
    if (!inputs.summary()) *inputs.out << "🔸 Conclusion\n" << std::string(12, '-') << '\n';
    *inputs.out << conclusion_sentence(inputs, sim_qualitative, pred_delta, pred_x1, pred_x2) << '\n';
}

}  // namespace korva_free::explain
