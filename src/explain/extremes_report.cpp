/*
 * Turns the two extremes into a table beside the requested profile and a sentence on what held the
 * prediction back. The side that matches the aim leads: its effects order the predictors, and
 * row_walk decides how many get a row of their own while the rest are summed into one. Every
 * column is then built from that same row choice, so labels, requested values and side columns
 * line up. The sentence uses only predictors that have a row in the table, so the table must be
 * built first, and it is written only when the side of the aim has effects.
 */
#include "explain/extremes_report.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "explain/contribution_marker.hpp"
#include "explain/share_selection.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "korva_free/errors.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/table/python_float.hpp"

namespace korva_free::explain {
namespace {

constexpr int kPredictorRowCap = 9;

double sum_abs(const Eigen::VectorXd& v) {
    std::vector<double> a;
    for (Eigen::Index j = 0; j < v.size(); ++j) a.push_back(std::abs(v(j)));
    return linalg::pairwise_sum(a);
}

// A plain effect text read back as the number it shows.
double shown(const std::string& text) {
    // Reading the text back makes the row choice and the sentence work with the rounded numbers
    // the reader sees. Text that is not a number raises an error instead of counting as zero.
    const std::optional<double> v = table::parse_python_float(text);
    if (!v) throw ValueError("could not convert string to float: '" + text + "'");
    return *v;
}

// k counts the predictors that get their own row. num_left_out is set before a lone last predictor
// is pulled in and is not lowered afterwards, so it is meaningful only while predictors remain
// outside.
struct Walk {
    int k = 0;
    int num_left_out = 0;
};

// The fewest leading predictors whose shown absolute effects reach `threshold1` on the lead side and
// `threshold2` on the other (when there is one), at most 9; a single remaining predictor is taken too.
Walk row_walk(const std::vector<Eigen::Index>& order, const ExtremeSide& lead, const ExtremeSide* aux,
              double threshold1, double threshold2) {
    const int p = static_cast<int>(order.size());
    Walk w;
    double cumsum1 = 0.0, cumsum2 = 0.0;
    const auto add = [&](Eigen::Index j) {
        cumsum1 += std::abs(shown(lead.plain[static_cast<std::size_t>(j)]));
        if (aux) cumsum2 += std::abs(shown(aux->plain[static_cast<std::size_t>(j)]));
        ++w.k;
    };
    for (Eigen::Index j : order) {
        add(j);
        // With shown effects 5, 3, 1, 1 and a threshold of 8, the walk stops after two predictors
        // (5 + 3) and leaves two out, provided the other side has reached its own threshold as
        // well.
        if (w.k == kPredictorRowCap || (cumsum1 >= threshold1 && (!aux || cumsum2 >= threshold2))) {
            w.num_left_out = p - w.k;
            // An others row for a single predictor would take as much room as the predictor
            // itself, so it is added. Ten predictors stopped by the cap at nine therefore give ten
            // rows.
            if (w.num_left_out == 1) add(order[static_cast<std::size_t>(w.k)]);
            return w;
        }
    }
    // Reached when the predictors run out first, which can happen because the thresholds come from
    // unrounded effects while the sums add rounded ones. Every predictor then has a row and
    // nothing is left out.
    return w;
}

// The columns of one side: marked effects, the extreme's values, then the others, prediction and
// untruncated rows.
struct SideColumns {
    std::vector<std::string> effect, values;
};

// Both vectors must end up as long as the row labels in extremes_table: one entry per predictor
// row, one for the others when there are some, one for the prediction and one more when
// any_truncated is set.
SideColumns side_columns(const ExplainContext& c, const ExtremeSide& side, const std::vector<Eigen::Index>& rows,
                         const std::vector<Eigen::Index>& outside, bool any_truncated, bool pred_truncated) {
    SideColumns col;
    for (Eigen::Index j : rows) {
        col.effect.push_back(side.marked[static_cast<std::size_t>(j)]);
        col.values.push_back(side.value_texts[static_cast<std::size_t>(j)]);
    }
    if (!outside.empty()) {
        std::vector<double> others, top;
        for (Eigen::Index j : outside) others.push_back(side.effects(j));
        for (Eigen::Index j : rows) top.push_back(std::abs(side.effects(j)));
        // The others are summed with their signs, so opposite effects cancel, while the rows count
        // by absolute value. Others of 1.0 and -0.5 beside rows totalling 4.5 give 0.5 / (4.5 +
        // 0.5), a share of 10 percent.
        const double others_sum = linalg::pairwise_sum(others);
        std::string value = report_number(others_sum, c.rnd);
        // 0 / 0 when every effect of the side is 0: no share to show.
        const double residual = std::abs(others_sum) / (linalg::pairwise_sum(top) + std::abs(others_sum)) * 100.0;
        if (residual > 0.0) value += " (" + rounded_whole(residual) + "%)";
        col.effect.push_back(color_shap(Value(value), c.aim));
        col.values.emplace_back();
    }
    col.effect.push_back(side.gap_compact);
    col.values.push_back(report_number(side.extreme_pred, c.rnd));
    if (any_truncated) {
        // gap_untruncated_float is filled only when this side or the profile was truncated, so the
        // test must come before the dereference. A side where neither holds repeats its ordinary
        // gap to keep the row complete.
        col.effect.push_back(side.truncated || pred_truncated
                                 ? color_shap(Value(report_number(*side.gap_untruncated_float, c.rnd)), c.aim)
                                 : side.gap_compact);
        col.values.push_back(report_number(side.untruncated.value_or(side.extreme_pred), c.rnd));
    }
    return col;
}

const ExtremeSide* aim_side(const ExplainContext& c, const Extremes& ext) {
    const ExtremeSide& side = c.aim == Aim::increase ? ext.max : ext.min;
    return side.present ? &side : nullptr;
}

}  // namespace

std::optional<ExtremesTable> extremes_table(const ExplainContext& c, const ClosestProfile& closest, const Extremes& ext) {
    // The side of the aim leads; with that side out of reach the other one orders the rows alone.
    const ExtremeSide* lead = c.aim == Aim::increase ? &ext.max : &ext.min;
    const ExtremeSide* other = c.aim == Aim::increase ? &ext.min : &ext.max;
    if (!lead->present) std::swap(lead, other);
    // After the swap, a lead without effects means that neither side has them.
    if (!lead->present) return std::nullopt;
    const ExtremeSide* aux = other->present ? other : nullptr;

    const std::vector<Eigen::Index> order = by_descending_magnitude(lead->effects);
    // The lead side has to cover the full requested share, the other side half of it. With a share
    // of 0.8 and effects totalling 10 on each side, the thresholds are 8 and 4.
    const double threshold1 = c.prop_explained * sum_abs(lead->effects);
    const double threshold2 = c.prop_explained / 2.0 * (aux ? sum_abs(aux->effects) : 0.0);
    const Walk walk = row_walk(order, *lead, aux, threshold1, threshold2);

    ExtremesTable out;
    out.rows.assign(order.begin(), order.begin() + walk.k);
    std::vector<Eigen::Index> outside(order.begin() + walk.k, order.end());
    // Back to column order, in which side_columns adds them up; a floating-point sum can depend on
    // the order of its terms.
    std::sort(outside.begin(), outside.end());

    const bool any_truncated = closest.pred_truncated || ext.min.truncated || ext.max.truncated;
    std::vector<RowLabel> labels;
    std::vector<std::string> requested;
    for (Eigen::Index j : out.rows) {
        labels.emplace_back(ext.names[static_cast<std::size_t>(j)]);
        requested.push_back(ext.requested_texts[static_cast<std::size_t>(j)]);
    }
    if (!outside.empty()) {
        labels.emplace_back(std::to_string(walk.num_left_out) + " other factors");
        requested.emplace_back();
    }
    labels.emplace_back("Prediction");
    requested.push_back(report_number(c.pred, c.rnd));
    if (any_truncated) {
        labels.emplace_back("Prediction (w/o truncation)");
        requested.push_back(report_number(closest.pred_UNtruncated.value_or(c.pred), c.rnd));
    }

    std::vector<Column> columns;
    // Low goes to the left of the requested values and High to the right, with the effects on the
    // outer edges. Two columns share the name "∆Prediction", so tell them apart by position.
    if (ext.min.present) {
        SideColumns low = side_columns(c, ext.min, out.rows, outside, any_truncated, closest.pred_truncated);
        columns.push_back(Column::text("∆Prediction", low.effect));
        columns.push_back(Column::text("Low", low.values));
    }
    columns.push_back(Column::text("Requested", requested));
    if (ext.max.present) {
        SideColumns high = side_columns(c, ext.max, out.rows, outside, any_truncated, closest.pred_truncated);
        columns.push_back(Column::text("High", high.values));
        columns.push_back(Column::text("∆Prediction", high.effect));
    }
    out.extreme_profiles_df = Table(std::move(columns), std::move(labels));
    return out;
}

std::optional<std::string> extremes_sentence(const ExplainContext& c, const KORVAState& state, const Extremes& ext,
                                             const ExtremesTable& table) {
    // Dereferenced without a test: the side of the aim must be present, which extremes_report
    // checks before calling.
    const ExtremeSide& side = *aim_side(c, ext);
    const bool up = c.aim == Aim::increase;
    const std::string qualifier3 = up ? "highest" : "lowest";
    if (side.pred_delta == 0.0) return "Your requested profile already achieves the " + qualifier3 + " prediction.";

    std::vector<std::string> feat_delta_name;
    std::vector<double> relevant_deltas;
    for (Eigen::Index j : table.rows) {
        const auto at = static_cast<std::size_t>(j);
        // The delta is the displayed number, so an effect that rounds to zero is dropped, and the
        // total in the sentence agrees with the table.
        const double delta = shown(side.plain[at]);
        if (!(up ? delta < 0.0 : delta > 0.0)) continue;  // only what held the prediction back
        const std::string& name = ext.names[at];
        const Value& req = c.x_array[at];
        const Value& extreme = side.x_extreme[at];
        const bool categorical = state.catvar && c.is_categorical(name);
        std::string text;
        // Missing values are handled before any comparison. When both are missing, the requested
        // one decides the phrase.
        if (is_missing(req)) text = "missing " + name;
        else if (is_missing(extreme)) text = "not missing " + name;
        else if (categorical)
            text = same_value(req, extreme) ? "the same value of " + name
                                            : name + " being '" + req.str() + "' (instead of '" + extreme.str() + "')";
        else if (req.as_double() > extreme.as_double()) text = "higher " + name;
        else if (req.as_double() < extreme.as_double()) text = "lower " + name;
        else text = "the same " + name;
        feat_delta_name.push_back(text);
        relevant_deltas.push_back(delta);
    }
    if (feat_delta_name.empty()) return std::nullopt;
    const std::string who = feat_delta_name.size() > 2 ? "the combination of " + join_phrases(feat_delta_name, ", and ")
                                                       : join_phrases(feat_delta_name, ", and ");
    // The deltas kept above all have the same sign, so nothing cancels and the absolute value only
    // removes the minus: -1.2 and -0.3 read as reduced by 1.5.
    return c.section_intro[3] + " Compared to the profile with the " + qualifier3 + " prediction, " + who + " " +
           (up ? "reduced" : "increased") + " your prediction by " +
           report_number(std::abs(linalg::pairwise_sum(relevant_deltas)), c.rnd) + ".";
}

void extremes_report(const ExplainContext& c, const KORVAState& state, const ClosestProfile& closest,
                     const LeafAssociations& leaf, const Extremes& ext) {
    const std::optional<ExtremesTable> table = extremes_table(c, closest, ext);
    if (!table) return;
    if (!c.summary()) *c.out << '\n' << table->extreme_profiles_df.to_string() << '\n';
    // The table can exist with only the opposite side, but the sentence needs the side of the aim.
    if (!aim_side(c, ext)) return;
    *c.out << '\n';
    // In summary mode the leaf paragraph may have ended without a line end: the empty line above
    // completes it and this one separates the paragraphs.
    if (c.summary() && !leaf.zero_relevant_factors && leaf.num_decoded_levels_to_report() == 0) *c.out << '\n';
    if (const std::optional<std::string> sentence = extremes_sentence(c, state, ext, *table))
        *c.out << *sentence << '\n';
}

}  // namespace korva_free::explain
