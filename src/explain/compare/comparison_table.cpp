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

std::string signed_text(double x, int rnd) { return (x > 0.0 ? "+" : "") + srs(x, rnd); }

struct TableRows {
    std::vector<RowLabel> labels;
    std::vector<std::string> profile1, profile2, effect;
    void add(RowLabel label, std::string a, std::string b, std::string e) {
        labels.push_back(std::move(label));
        profile1.push_back(std::move(a));
        profile2.push_back(std::move(b));
        effect.push_back(std::move(e));
    }
};

// The effect text of the row of left-out features: their signed sum, with their share of the total
// in whole percent when it is not negligible.
std::string left_out_effect(const ComparisonInputs& c, const DifferenceEffects& e) {
    std::vector<Eigen::Index> outside = e.selection.left_out();
    std::sort(outside.begin(), outside.end());
    double others_sum = 0.0;
    if (e.prop_left_out > 0.0) {
        std::vector<double> effects;
        for (Eigen::Index j : outside) effects.push_back(e.delta_feat_contributions(j));
        others_sum = linalg::pairwise_sum(effects);
    }
    std::string text = signed_text(others_sum, c.rnd);
    if (e.prop_left_out > 0.0) text += " (" + rounded_whole(100.0 * e.prop_left_out) + "%)";
    return text;
}

}  // namespace

Table profile_comparison_table(const ComparisonInputs& c, const PredictionDifference& d, const DifferenceEffects& e) {
    TableRows t;
    for (Eigen::Index j : e.selection.kept()) {
        const auto at = static_cast<std::size_t>(j);
        t.add(c.colnamesX[at], value_text(c.x1_array[at], c.rnd), value_text(c.x2_array[at], c.rnd),
              signed_text(e.delta_feat_contributions(j), c.rnd));
    }
    if (e.selection.k < c.p)
        t.add(std::to_string(c.p - e.selection.k) + " other factors", "", "", left_out_effect(c, e));
    t.add("Prediction", srs(d.pred_x1, c.rnd), srs(d.pred_x2, c.rnd), signed_text(d.pred_delta, c.rnd));
    if (d.pred_x1_truncated || d.pred_x2_truncated)
        t.add("Prediction (w/o truncation)", srs(d.pred_x1_UNtruncated.value_or(d.pred_x1), c.rnd),
              srs(d.pred_x2_UNtruncated.value_or(d.pred_x2), c.rnd), srs(*d.pred_delta_UNtruncated_float, c.rnd));
    return Table({Column::text("Profile 1", t.profile1), Column::text("Profile 2", t.profile2),
                  Column::text("Effect", t.effect)},
                 t.labels);
}

NarrativePredictions narrative_predictions(const PredictionDifference& d) {
    NarrativePredictions n{.pred_x1 = d.pred_x1, .pred_x2 = d.pred_x2};
    if (!d.pred_delta_UNtruncated_float || !truncation_flips_sign(d.pred_delta, *d.pred_delta_UNtruncated_float))
        return n;
    n.ignore_truncation = true;
    n.pred_x1 = d.pred_x1_UNtruncated.value_or(d.pred_x1);
    n.pred_x2 = d.pred_x2_UNtruncated.value_or(d.pred_x2);
    return n;
}

std::string factor_phrase(const ComparisonInputs& c, std::size_t j, double effect) {
    const std::string& name = c.colnamesX[j];
    const std::string arrow = std::string(" (") + (effect > 0.0 ? "⬆" : effect == 0.0 ? "=" : "⬇") + ")";
    const Value& a = c.x1_array[j];
    const Value& b = c.x2_array[j];
    if (is_missing(a)) return "missing " + name + arrow;
    if (is_missing(b)) return "not missing " + name + arrow;
    if (c.is_categorical(j))
        return (same_value(a, b) ? "the same value of " + name
                                 : name + " being '" + a.str() + "' instead of '" + b.str() + "'") +
               arrow;
    const double va = profile_number(a), vb = profile_number(b);
    return (va > vb ? "higher " : va == vb ? "identical " : "lower ") + name + arrow;
}

std::string prediction_difference_sentence(const ComparisonInputs& c, const PredictionDifference& d,
                                           const DifferenceEffects& e, const NarrativePredictions& n) {
    const std::string unpredicted = unpredicted_profiles(n.pred_x1, n.pred_x2);
    if (!unpredicted.empty())
        return std::string(c.summary() ? "🔸 " : "Takeaway: ") + "A prediction could not be computed for " +
               unpredicted + ", so the two predictions cannot be compared.";
    // The difference the sentence speaks of: without truncation when truncation flips its sign.
    const double delta = n.ignore_truncation ? *d.pred_delta_UNtruncated_float : d.pred_delta;
    if (delta == 0.0)
        return "The second profile, despite not being identical to the first profile, is close enough to warrant the "
               "same prediction.";
    const bool higher = delta > 0.0;
    const bool pred2_zero = n.pred_x2 == 0.0;
    const double pred_delta_perc = pred2_zero ? n.pred_x1 : (n.pred_x1 - n.pred_x2) / std::abs(n.pred_x2) * 100.0;
    const std::string qualifier = std::abs(pred_delta_perc) < 10.0 ? " slightly" : "";
    const bool up = pred_delta_perc > 0.0;
    const std::string qualifier2 = std::string(up ? "(+" : "(") +
                                   (pred2_zero ? srs(n.pred_x1, c.rnd) : rounded_whole(pred_delta_perc) + "%") + ") ";

    std::vector<std::string> phrases;
    std::vector<double> relevant;
    for (Eigen::Index j : e.selection.kept()) {
        const double effect = e.delta_feat_contributions(j);
        if (up ? effect > 0.0 : effect < 0.0) {
            phrases.push_back(factor_phrase(c, static_cast<std::size_t>(j), effect));
            relevant.push_back(effect);
        }
    }

    std::string sentence = std::string(c.summary() ? "🔸 " : "Takeaway: ") + "The first profile's prediction (" +
                           srs(n.pred_x1, c.rnd) + ") is" + qualifier + " " + (higher ? "higher" : "lower") + " " +
                           qualifier2 + "than that of the second (" + srs(n.pred_x2, c.rnd) + ")" +
                           (n.ignore_truncation ? ", if we ignore prediction truncation" : "") + ".";
    // No listed feature pushes the first prediction the way it differs: there is no influence to name.
    if (phrases.empty()) return sentence;
    const std::string action = higher ? "increase" : "reduce";
    return sentence + " This outcome is influenced by " + join_phrases(phrases, ", and ") +
           (phrases.size() == 1 ? ", which " + action + "s" : ", which together " + action) +
           " the first prediction by " + srs(std::abs(linalg::pairwise_sum(relevant)), c.rnd) + ".";
}

NarrativePredictions comparison_table(const ComparisonInputs& c, const PredictionDifference& d,
                                      const DifferenceEffects& e) {
    if (!c.summary())
        *c.out << "\nProfile comparison table:\n\n" << profile_comparison_table(c, d, e).to_string() << '\n';
    const NarrativePredictions n = narrative_predictions(d);
    *c.out << '\n' << prediction_difference_sentence(c, d, e, n) << '\n';
    return n;
}

}  // namespace korva_free::explain
