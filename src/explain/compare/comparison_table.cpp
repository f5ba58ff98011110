/*
 * Prints the two profiles side by side and explains in one sentence why their predictions differ.
 * comparison_table is the entry: it prints the table outside summary mode, lets
 * narrative_predictions settle which predictions the text speaks of, writes the sentence and
 * returns that choice so that the caller can go on with the same figures. Table and sentence both
 * walk effects.selection.kept(), so they name features in the same order, but the sentence leaves
 * out those that push against the difference.
 */
#include "explain/compare/comparison_table.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "explain/truncation_notice.hpp"
#include "platform/linalg/pairwise_sum.hpp"

namespace korva_free::explain {
namespace {

// Adds a plus to positive values only; zero and NaN get none. The test is made on the unrounded
// value, so a tiny positive number keeps its plus even where its digits round to zero.
std::string signed_text(double x, int rnd) { return (x > 0.0 ? "+" : "") + report_number(x, rnd); }

struct TableRows {
    std::vector<RowLabel> labels;
    std::vector<std::string> profile1, profile2, effect;
    // Appends to all four lists at once. Rows are matched by position alone, so the lists must
    // stay equally long.
    void add(RowLabel label, std::string a, std::string b, std::string e) {
        labels.push_back(std::move(label));
        profile1.push_back(std::move(a));
        profile2.push_back(std::move(b));
        effect.push_back(std::move(e));
    }
};

// The effect text of the row of left-out features: their signed sum, with their share of the total
// in whole percent when it is not negligible.
std::string left_out_effect(const ComparisonInputs& inputs, const DifferenceEffects& effects) {
    std::vector<Eigen::Index> outside = effects.selection.left_out();
    // Floating-point sums depend on the order of their terms, so the positions are sorted to give
    // the same last digits whatever order the selection lists them in.
    std::sort(outside.begin(), outside.end());
    double others_sum = 0.0;
    // With a left-out share of 0 nothing is added up and the row shows a plain 0, free of rounding
    // residue.
    if (effects.prop_left_out > 0.0) {
        std::vector<double> left_out;
        for (Eigen::Index j : outside) left_out.push_back(effects.delta_feat_contributions(j));
        others_sum = linalg::pairwise_sum(left_out);
    }
    std::string text = signed_text(others_sum, inputs.rnd);
    // The share comes from prop_left_out and not from the signed sum. Effects of -0.5 and 0.2 with
    // a share of 0.07 give a sum of -0.3 followed by " (7%)".
    if (effects.prop_left_out > 0.0) text += " (" + rounded_whole(100.0 * effects.prop_left_out) + "%)";
    return text;
}

}  // namespace

Table profile_comparison_table(const ComparisonInputs& inputs, const PredictionDifference& difference,
                               const DifferenceEffects& effects) {
    TableRows t;
    for (Eigen::Index j : effects.selection.kept()) {
        const auto at = static_cast<std::size_t>(j);
        t.add(inputs.colnamesX[at], value_text(inputs.x1_array[at], inputs.rnd),
              value_text(inputs.x2_array[at], inputs.rnd),
              signed_text(effects.delta_feat_contributions(j), inputs.rnd));
    }
    // With p = 10 and k = 7 the row reads "3 other factors"; when every predictor is kept there is
    // no such row.
    if (effects.selection.k < inputs.p)
        t.add(std::to_string(inputs.p - effects.selection.k) + " other factors", "", "",
              left_out_effect(inputs, effects));
    t.add("Prediction", report_number(difference.pred_x1, inputs.rnd), report_number(difference.pred_x2, inputs.rnd),
          signed_text(difference.pred_delta, inputs.rnd));
    // One truncated prediction is enough for this row, and the other profile falls back to its
    // prediction as made. The untruncated difference is read without a test, so it must be set
    // whenever either flag is.
    if (difference.pred_x1_truncated || difference.pred_x2_truncated)
        t.add("Prediction (w/o truncation)",
              report_number(difference.pred_x1_UNtruncated.value_or(difference.pred_x1), inputs.rnd),
              report_number(difference.pred_x2_UNtruncated.value_or(difference.pred_x2), inputs.rnd),
              report_number(*difference.pred_delta_UNtruncated_float, inputs.rnd));
    return Table({Column::text("Profile 1", t.profile1), Column::text("Profile 2", t.profile2),
                  Column::text("Effect", t.effect)},
                 t.labels);
}

NarrativePredictions narrative_predictions(const PredictionDifference& difference) {
    NarrativePredictions n{.pred_x1 = difference.pred_x1, .pred_x2 = difference.pred_x2};
    // The test for a value comes first because the second operand dereferences it. Without an
    // untruncated difference the predictions as made stand.
    if (!difference.pred_delta_UNtruncated_float ||
        !truncation_flips_sign(difference.pred_delta, *difference.pred_delta_UNtruncated_float))
        return n;
    // Set only where the untruncated difference exists; prediction_difference_sentence relies on
    // this when it dereferences that difference.
    n.ignore_truncation = true;
    n.pred_x1 = difference.pred_x1_UNtruncated.value_or(difference.pred_x1);
    n.pred_x2 = difference.pred_x2_UNtruncated.value_or(difference.pred_x2);
    return n;
}

std::string factor_phrase(const ComparisonInputs& inputs, std::size_t j, double effect) {
    const std::string& name = inputs.colnamesX[j];
    // The arrow follows the sign of the effect, not the direction of the value, so "lower age (⬆)"
    // is a normal result.
    const std::string arrow = std::string(" (") + (effect > 0.0 ? "⬆" : effect == 0.0 ? "=" : "⬇") + ")";
    const Value& a = inputs.x1_array[j];
    const Value& b = inputs.x2_array[j];
    // Missing values are handled before any comparison: with NaN both `>` and `==` are false, so
    // the phrase would wrongly say "lower". If both are missing, the first profile's wording wins.
    if (is_missing(a)) return "missing " + name + arrow;
    if (is_missing(b)) return "not missing " + name + arrow;
    if (inputs.is_categorical(j))
        return (same_value(a, b) ? "the same value of " + name
                                 : name + " being '" + a.str() + "' instead of '" + b.str() + "'") +
               arrow;
    // Raw values at numeric positions may still be texts, so they are compared as numbers: "10"
    // against "9" gives "higher", which a comparison of characters would not.
    const double va = profile_number(a), vb = profile_number(b);
    return (va > vb ? "higher " : va == vb ? "identical " : "lower ") + name + arrow;
}

std::string prediction_difference_sentence(const ComparisonInputs& inputs, const PredictionDifference& difference,
                                           const DifferenceEffects& effects, const NarrativePredictions& n) {
    // An empty result means both predictions can be spoken of; otherwise the sentence ends here,
    // before any arithmetic on them.
    const std::string unpredicted = unpredicted_profiles(n.pred_x1, n.pred_x2);
    if (!unpredicted.empty())
        return std::string(inputs.summary() ? "🔸 " : "Takeaway: ") + "A prediction could not be computed for " +
               unpredicted + ", so the two predictions cannot be compared.";
    // The difference the sentence speaks of: without truncation when truncation flips its sign.
    const double delta = n.ignore_truncation ? *difference.pred_delta_UNtruncated_float : difference.pred_delta;
    if (delta == 0.0)
        return "The second profile, despite not being identical to the first profile, is close enough to warrant the "
               "same prediction.";
    const bool higher = delta > 0.0;
    const bool pred2_zero = n.pred_x2 == 0.0;
    // Dividing by the absolute value keeps the sign of the difference when the second prediction
    // is negative: -8 against -10 gives +20. A second prediction of 0 allows no percentage, so the
    // first prediction itself takes its place.
    const double pred_delta_perc = pred2_zero ? n.pred_x1 : (n.pred_x1 - n.pred_x2) / std::abs(n.pred_x2) * 100.0;
    const std::string qualifier = std::abs(pred_delta_perc) < 10.0 ? " slightly" : "";
    const bool up = pred_delta_perc > 0.0;
    const std::string qualifier2 =
        std::string(up ? "(+" : "(") +
        (pred2_zero ? report_number(n.pred_x1, inputs.rnd) : rounded_whole(pred_delta_perc) + "%") + ") ";

    std::vector<std::string> phrases;
    std::vector<double> relevant;
    for (Eigen::Index j : effects.selection.kept()) {
        const double effect = effects.delta_feat_contributions(j);
        // Only effects that point the way of the difference are named. With effects 3, 2 and -1
        // and a higher first prediction, two features are listed and their sum is 5, although the
        // three together make 4.
        if (up ? effect > 0.0 : effect < 0.0) {
            phrases.push_back(factor_phrase(inputs, static_cast<std::size_t>(j), effect));
            relevant.push_back(effect);
        }
    }

    // qualifier2 ends in a space of its own, which is why "than" follows it directly.
    std::string sentence = std::string(inputs.summary() ? "🔸 " : "Takeaway: ") + "The first profile's prediction (" +
                           report_number(n.pred_x1, inputs.rnd) + ") is" + qualifier + " " +
                           (higher ? "higher" : "lower") + " " + qualifier2 + "than that of the second (" +
                           report_number(n.pred_x2, inputs.rnd) + ")" +
                           (n.ignore_truncation ? ", if we ignore prediction truncation" : "") + ".";
    // No listed feature pushes the first prediction the way it differs: there is no influence to name.
    if (phrases.empty()) return sentence;
    const std::string action = higher ? "increase" : "reduce";
    // The verb carries the direction, so the amount is given without sign. One phrase takes "which
    // increases", several take "which together increase".
    return sentence + " This outcome is influenced by " + join_phrases(phrases, ", and ") +
           (phrases.size() == 1 ? ", which " + action + "s" : ", which together " + action) +
           " the first prediction by " + report_number(std::abs(linalg::pairwise_sum(relevant)), inputs.rnd) + ".";
}

NarrativePredictions comparison_table(const ComparisonInputs& inputs, const PredictionDifference& difference,
                                      const DifferenceEffects& effects) {
    if (!inputs.summary())
        *inputs.out << "\nProfile comparison table:\n\n"
                    << profile_comparison_table(inputs, difference, effects).to_string() << '\n';
    const NarrativePredictions n = narrative_predictions(difference);
    *inputs.out << '\n' << prediction_difference_sentence(inputs, difference, effects, n) << '\n';
    return n;
}

}  // namespace korva_free::explain
