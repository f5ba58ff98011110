/*
 * Turns a found closest profile into a comparison table and a one-line paragraph. The effects are
 * reduced to the rows that cover the requested share, the remainder is folded into one row, and
 * the prediction rows follow. The paragraph then draws on the finished table: the signs of its
 * effect texts tell which predictors work against the aim, and its adverb and truncation note go
 * into the wording. Table and paragraph must therefore come from the same context and closest
 * profile.
 */
#include "explain/closest_profile_report.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "explain/contribution_marker.hpp"
#include "explain/share_selection.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "explain/truncation_notice.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/shapley/explainer.hpp"

namespace korva_free::explain {
namespace {

constexpr int kEffectRowCap = 9;

// The rows left out of the selection: their share of the total absolute effect in percent (0 when
// negligible) and their signed sum.
struct LeftOut {
    std::vector<Eigen::Index> positions;
    double residual_contrib_perc = 0.0;
    // Stays 0 when the share left out is 0, even if `positions` is not empty.
    double others_sum = 0.0;
};

// The share counts absolute effects while the sum keeps signs: +1 and −3 left out of a total
// absolute effect of 20 give 20% and −2.
LeftOut left_out_share(const Eigen::VectorXd& effects, const ShareSelection& selection) {
    LeftOut out;
    out.positions = selection.left_out();
    const double prop_left_out = selection.prop_left_out();
    if (prop_left_out == 0.0) return out;
    out.residual_contrib_perc = prop_left_out * 100.0;
    std::vector<double> signed_left;
    for (Eigen::Index j : out.positions) signed_left.push_back(effects(j));
    out.others_sum = linalg::pairwise_sum(signed_left);
    return out;
}

// The descriptions of the effect rows, and the remedies among the rows that work against the aim.
struct Descriptions {
    // The first list has one entry per effect row, the second only those of rows against the aim,
    // so their indices do not correspond.
    std::vector<std::string> feat_delta_name, remedy_names;
};

Descriptions describe_rows(const ExplainContext& c, const KORVAState& state, const ClosestProfile& closest,
                           const ClosestProfileTable& table) {
    // Effects are requested minus closest. When the aim is an increase, a negative one holds the
    // requested prediction down, so moving that predictor towards the closest profile would help.
    const char relevant_sign = c.aim == Aim::increase ? '-' : '+';
    Descriptions d;
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const auto j = static_cast<std::size_t>(table.rows[r]);
        const std::string& name = c.colnamesX_noInt[j];
        const Value& req = c.x_array[j];
        const Value& clo = closest.x_array_closest[j];
        // Relies on the marked text being non-empty and starting with its sign; a change to the
        // marking of effects must keep that.
        const bool relevant = table.effect_texts[r].front() == relevant_sign;
        std::string text, remedy;
        // The missing cases come first so that the numeric comparison at the end sees two present
        // values. This branch also takes a predictor missing in both profiles.
        if (is_missing(req)) {
            text = "missing " + name;
            remedy = name + " were not missing";
        } else if (is_missing(clo)) {
            text = "not missing " + name;
            remedy = name + " were missing";
        } else if (state.catvar && c.is_categorical(name)) {
            // Categories have no order, so they are quoted by value instead of being called higher
            // or lower.
            if (!same_value(req, clo)) {
                text = name + " being '" + req.str() + "' (instead of '" + clo.str() + "')";
                remedy = name + " were '" + clo.str() + "' (instead of '" + req.str() + "')";
            } else {
                text = "the same value of " + name;
                remedy = "a different value of " + name;
            }
        } else if (req.as_double() > clo.as_double()) {
            text = "higher " + name;
            remedy = name + " were lower";
        } else {
            text = "lower " + name;
            remedy = name + " were higher";
        }
        d.feat_delta_name.push_back(text);
        if (relevant) d.remedy_names.push_back(remedy);
    }
    return d;
}

// "slightly " with the gap in brackets when the requested prediction is within 10% of the closest
// one (the gap itself when the closest prediction is 0); both empty otherwise.
std::pair<std::string, std::string> size_qualifiers(double pred, double pred_closest, int rnd) {
    const bool pred2_zero = pred_closest == 0.0;
    // Relative to the closest prediction's magnitude, so the sign still follows the gap: 95
    // against 100 gives −5, and −95 against −100 gives +5.
    const double pred_delta_perc = pred2_zero ? pred : (pred - pred_closest) / std::abs(pred_closest) * 100.0;
    // Written as a negation so that a NaN also ends up without a qualifier.
    if (!(std::abs(pred_delta_perc) < 10.0)) return {"", ""};
    // Only the plus has to be added by hand, since a negative number brings its own sign. The
    // trailing blanks belong to the texts so that empty ones leave no double space in the
    // sentence.
    if (pred2_zero) return {"slightly ", (pred > 0.0 ? "(+" : "(") + report_number(pred, rnd) + ") "};
    return {"slightly ", (pred_delta_perc > 0.0 ? "(+" : "(") + rounded_whole(pred_delta_perc) + "%) "};
}

}  // namespace

// Expects a result with `found` set, as the closest row's values and the effects are read without
// a check.
ClosestProfileTable closest_profile_table(const ExplainContext& c, const ClosestProfile& closest) {
    const Eigen::VectorXd& effects = closest.delta_feat_contributions;
    const ShareSelection selection = select_to_share(effects, c.prop_explained, kEffectRowCap);
    const LeftOut left = left_out_share(effects, selection);

    ClosestProfileTable out;
    out.rows = selection.kept();
    // The labels and the three columns grow in step: each table row must add one entry to all
    // four, with blanks where there is nothing to show.
    std::vector<RowLabel> labels;
    std::vector<std::string> requested, closest_col, effect;
    for (Eigen::Index j : out.rows) {
        const auto at = static_cast<std::size_t>(j);
        labels.emplace_back(c.colnamesX_noInt[at]);
        requested.push_back(value_text(c.x_array[at], c.rnd));
        closest_col.push_back(value_text(closest.x_array_closest[at], c.rnd));
        effect.push_back(color_shap(Value(report_number(effects(j), c.rnd)), c.aim));
    }
    // Copied before the summary rows are appended, so that it matches `out.rows` entry by entry;
    // `describe_rows` walks both with one index.
    out.effect_texts = effect;

    out.adverb = "entirely ";
    if (!left.positions.empty()) {
        // One left-out effect against the aim is enough to weaken the claim that the shown rows
        // explain the whole difference.
        for (Eigen::Index j : left.positions)
            if (c.aim == Aim::increase ? effects(j) < 0.0 : effects(j) > 0.0) out.adverb = "mainly ";
        std::string value = report_number(left.others_sum, c.rnd);
        // The percentage is omitted when the share was negligible; otherwise the cell combines
        // both figures, such as −2 (20%).
        if (left.residual_contrib_perc > 0.0) value += " (" + rounded_whole(left.residual_contrib_perc) + "%)";
        labels.emplace_back(std::to_string(left.positions.size()) + " other factors");
        requested.emplace_back();
        closest_col.emplace_back();
        effect.push_back(color_shap(Value(value), c.aim));
    }

    labels.emplace_back("Prediction");
    requested.push_back(report_number(c.pred, c.rnd));
    closest_col.push_back(report_number(closest.pred_closest, c.rnd));
    effect.push_back(color_shap(Value(report_number(closest.pred_delta_closest, c.rnd)), c.aim));

    if (closest.pred_delta_closest_UNtruncated_float) {
        const double gap = *closest.pred_delta_closest_UNtruncated_float;
        // This text doubles as a flag: when it is not empty, the paragraph switches to the
        // untruncated predictions.
        if (truncation_flips_sign(closest.pred_delta_closest, gap))
            out.trunc_explainer = ", if we ignore prediction truncation";
        labels.emplace_back("Prediction (w/o truncation)");
        // A side that was not truncated repeats its ordinary prediction, so the row's effect
        // equals the difference of its two cells before rounding.
        requested.push_back(report_number(closest.pred_UNtruncated.value_or(c.pred), c.rnd));
        closest_col.push_back(report_number(closest.pred_closest_UNtruncated.value_or(closest.pred_closest), c.rnd));
        effect.push_back(color_shap(Value(report_number(gap, c.rnd)), c.aim));
    }

    out.closest_profile_df = Table({Column::text("Requested", requested), Column::text("Closest", closest_col),
                                    Column::text("Effect", effect)},
                                   labels);
    return out;
}

std::string closest_profile_paragraph(const ExplainContext& c, const KORVAState& state,
                                      const ClosestProfile& closest, const ClosestProfileTable& table) {
    // When truncation flips the sign of the gap, the paragraph speaks of the untruncated predictions.
    double pred = c.pred, pred_closest = closest.pred_closest;
    if (!table.trunc_explainer.empty()) {
        pred = closest.pred_UNtruncated.value_or(pred);
        pred_closest = closest.pred_closest_UNtruncated.value_or(pred_closest);
    }
    const double pred_delta = pred - pred_closest;
    // Reachable because the search accepts an equal prediction when `min_diff` is 0. Leaving here
    // means the sentences below always have a direction to name.
    if (pred_delta == 0.0)
        return "The closest profile, despite not being identical to the requested profile, is close enough to "
               "warrant the same prediction.";

    const std::string pred_delta_w = pred_delta > 0.0 ? "higher" : "lower";
    const std::string direction = c.aim == Aim::increase ? "higher" : "lower";
    const Descriptions d = describe_rows(c, state, closest, table);
    // The requested prediction is omitted only in summary mode with the number of predictors
    // within the Shapley budget.
    const std::string qualifier0 =
        !c.summary() || !shapley::within_budget(c.p) ? " (" + report_number(pred, c.rnd) + ")" : "";
    const std::string comparison = " than that of its closest profile with a " + direction + " one (" +
                                   report_number(pred_closest, c.rnd) + ")" + table.trunc_explainer + ".";
    // The search picks a row on the aim's side, so with a non-negative `min_diff` this holds only
    // after truncation has flipped the gap. For an increase, 10 against 12 may become 15 against
    // 12 untruncated, a gap of +3.
    const bool already = c.aim == Aim::increase ? pred_delta > 0.0 : pred_delta < 0.0;
    if (already) {
        const std::string opening = c.section_intro[1] + qualifier0 + " already is " + pred_delta_w + comparison;
        // With no shown row against the aim there is nothing to improve, so the sentence explains
        // the difference by all shown rows instead.
        if (d.remedy_names.empty())
            return opening + " This difference is " + table.adverb + "explained by " +
                   join_phrases(d.feat_delta_name, ", or ") + ".";
        return opening + " It could be even " + pred_delta_w + " if " + join_phrases(d.remedy_names, ", or ") + ".";
    }
    const auto [qualifier, qualifier2] = size_qualifiers(pred, pred_closest, c.rnd);
    // The leading blank of `comparison` is cut because the text before it already ends in one,
    // with or without the bracketed gap.
    std::string sentence =
        c.section_intro[1] + qualifier0 + " is " + qualifier + pred_delta_w + " " + qualifier2 + comparison.substr(1);
    // Without a row that works against the aim there is no remedy to name.
    if (!d.remedy_names.empty())
        sentence += " This gap could be reduced if " + join_phrases(d.remedy_names, ", or ") + ".";
    return sentence;
}

// The table is built in summary mode too, although it is not printed there, because the paragraph
// depends on it.
void closest_profile_report(const ExplainContext& c, const KORVAState& state, const ClosestProfile& closest) {
    const ClosestProfileTable table = closest_profile_table(c, closest);
    if (!c.summary())
        *c.out << "\nClosest profile comparison table:\n\n" << table.closest_profile_df.to_string() << '\n';
    *c.out << '\n' << closest_profile_paragraph(c, state, closest, table) << '\n';
}

}  // namespace korva_free::explain
