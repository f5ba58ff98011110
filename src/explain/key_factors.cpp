/*
 * Explains one prediction by the contribution of each predictor and prints the first summary
 * sentence. A tree of depth 0 gets its contributions from the linear coefficients, any other tree
 * from Shapley values. Both branches leave the same two things behind, a contribution vector and
 * an average prediction, and everything after them works from these: choosing the kept factors,
 * listing them, drawing the pie and wording the sentence. The returned KeyFactors also carries the
 * explainer, which the comparison with the extremes uses again.
 */
#include "explain/key_factors.hpp"

#include <algorithm>
#include <ostream>

#include "platform/chart/file_name.hpp"
#include "explain/charts/contribution_pie.hpp"
#include "explain/contribution_marker.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "korva_free/errors.hpp"
#include "platform/frontend/frontend.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "platform/shapley/waterfall.hpp"

namespace korva_free::explain {
namespace {

constexpr Eigen::Index kTableColumns = 9;  // contributions the table of Shapley values names

void print_heading(const ExplainContext& c, bool linear) {
    if (c.summary()) return;
    *c.out << heading_block("🔹 Key Factors Behind This Prediction", '-');
    const bool up = c.aim == Aim::increase;
    if (linear) {
        *c.out << "Top factors driving this prediction, based on linear model coefficients learnt from data.\n"
               << (up ? "Positive factors push the prediction upward (🟢) relative to the average; negative ones "
                           "lower it (🔴).\n"
                         : "Positive factors push the prediction upward (🔴) relative to the average; negative ones "
                           "lower it (🟢).\n");
        return;
    }
    *c.out << "Top factors driving this prediction, based on SHAP (SHapley Additive exPlanations) values.\n"
           << "SHAP values show how much each feature increases or decreases this prediction relative to the "
                 "average prediction.\n"
              << (up ? "Positive factors push the prediction upward (🟢); negative ones lower it (🔴).\n"
                     : "Positive factors push the prediction upward (🔴); negative ones lower it (🟢).\n");
}

// Picks items in the order of the positions, not in column order, so lists built from the same
// positions stay aligned. The overload below does this for Eigen vectors, and neither checks the
// range.
template <class T>
std::vector<T> at_positions(const std::vector<T>& items, const std::vector<Eigen::Index>& positions) {
    std::vector<T> out;
    for (Eigen::Index j : positions) out.push_back(items[static_cast<std::size_t>(j)]);
    return out;
}

std::vector<double> at_positions(const Eigen::VectorXd& values, const std::vector<Eigen::Index>& positions) {
    std::vector<double> out;
    for (Eigen::Index j : positions) out.push_back(values(j));
    return out;
}

// The factor lines (report and detailed modes) and the phrase of each kept factor.
std::vector<std::string> factor_list(const ExplainContext& c, const KeptFactors& kept, const Eigen::VectorXd& shap_vals) {
    if (!c.summary())
        *c.out << "\nThe most influential factors, ranked by their contribution to your prediction, are listed "
                     "below:\n\n";
    // Holds one phrase per kept factor in the order of kept.kept; key_factors pairs them by index
    // with the kept contributions, so no factor may be skipped here.
    std::vector<std::string> adj_name;
    for (Eigen::Index j : kept.kept) {
        const auto at = static_cast<std::size_t>(j);
        const std::string& name = c.colnamesX_noInt[at];
        const std::string& word = c.adjectives[at];
        const bool categorical = c.is_categorical(name);
        const std::string orig = value_text(c.x_array[at], c.rnd);
        const std::string val = report_number(shap_vals(j), c.rnd);
        if (!c.summary())
            *c.out << " - " << (categorical ? "" : capitalized(word)) << name << " (" << orig
                   << "): " << color_shap(Value(val), c.aim) << '\n';
        // The adjective and the name are joined without a separator, so any space between them has
        // to be part of the adjective already. A categorical predictor shows the word in quotes
        // after its name instead.
        adj_name.push_back(categorical ? name + " ('" + word + "')" : word + name);
    }
    if (!kept.left_out.empty() && !c.summary()) {
        const std::string val = report_number(kept.others_sum, c.rnd);
        *c.out << " - " << kept.left_out.size() << " other factors: " << color_shap(Value(val), c.aim);
        // The percentage was rounded up, which is why it is worded as an upper limit: 3.1 percent
        // left out prints as "impact < 4%". It is omitted when no percentage could be computed.
        if (kept.residual_contrib_perc > 0) *c.out << " (impact < " << kept.residual_contrib_perc << "%)";
        *c.out << '\n';
    }
    return adj_name;
}

// "mainly" when a left-out contribution works against the aim.
std::string adverb_of(const ExplainContext& c, const KeptFactors& kept, const Eigen::VectorXd& shap_vals) {
    // A left-out contribution of exactly zero works against neither aim. With nothing left out the
    // loop does not run and the answer is "entirely".
    for (Eigen::Index j : kept.left_out)
        if (c.aim == Aim::increase ? shap_vals(j) < 0.0 : shap_vals(j) > 0.0) return "mainly";
    return "entirely";
}

// The pie of the kept factors, with one slice for the absolute sum of the rest; none when every
// contribution is zero (there are no shares to draw).
void contribution_pie(const ExplainContext& c, const KeptFactors& kept, const Eigen::VectorXd& shap_vals) {
    if (c.summary() || kept.total == 0.0) return;
    *c.out << '\n';
    // Names, values and shown values are parallel lists, so each slice must add one entry to all
    // three.
    std::vector<std::string> names = at_positions(c.colnamesX_noInt, kept.kept);
    std::vector<double> values = at_positions(shap_vals, kept.kept);
    std::vector<std::string> shown_values;
    for (Eigen::Index j : kept.kept) shown_values.push_back(c.x_array[static_cast<std::size_t>(j)].str());
    // The slice takes the absolute sum because left-out contributions of 2 and -2 would cancel to
    // nothing in the signed one, although they carry 4 of the total. Its shown value is empty, as
    // there is no single input value behind it.
    if (kept.others_sum_abs > 0.0) {
        names.push_back("Other (" + std::to_string(kept.left_out.size()) + ")");
        values.push_back(kept.others_sum_abs);
        shown_values.emplace_back();
    }
    if (frontend::in_notebook()) {
        *c.out << "Complementing this, the pie chart below reveals how much each factor contributed to this "
                     "prediction, expressed as a share of the total impact.\n";
        plot_pred_contribution_pie(names, values, kept.perc_explained, c.p, {.filename = c.filename, .plot = false});
        plot_pred_contribution_pie_plotly(names, values, kept.perc_explained, c.p, {.values = shown_values});
    } else {
        *c.out << "Complementing this, the pie chart saved to your device shows how much each factor "
                     "contributed to this prediction, expressed as a share of the total impact.\n";
        plot_pred_contribution_pie(names, values, kept.perc_explained, c.p, {.filename = c.filename});
    }
}

// Shapley values of the profile over the whole encoded training table.
struct ShapleyCase {
    ContributionExplainer explainer;
    shapley::Explanation explanation;
};

// The explainer is returned together with the explanation instead of being dropped, so that
// extreme rows in other leaves can later be explained against the same training table.
ShapleyCase shapley_case(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c) {
    ContributionExplainer explainer(settings, state, c.X_encoded, c.X_encoded_noNAs, c.colnamesX_noInt);
    shapley::Explanation explanation = explainer.explain(c.x_encoded, c.x_encoded_noNAs);
    explanation.display_data = c.x_array;  // the chart shows the raw values and categories
    return {std::move(explainer), std::move(explanation)};
}

}  // namespace

// Builds a one-row table: the prediction, the average, the largest contributions by magnitude and
// a sum of the rest. Twelve contributions give nine named columns and an "Others" column holding
// three.
std::string shap_table_text(const Eigen::VectorXd& shap_vals, const std::vector<std::string>& names,
                            double base_value, double pred, int rnd) {
    const std::vector<Eigen::Index> order = by_descending_magnitude(shap_vals);
    const auto named = std::min<std::size_t>(order.size(), kTableColumns);
    std::vector<Column> columns;
    columns.push_back(Column::real("prediction", std::vector<double>{pyfmt::round_half_even(pred, rnd)}));
    columns.push_back(Column::real("avg pred.", std::vector<double>{pyfmt::round_half_even(base_value, rnd)}));
    for (std::size_t r = 0; r < named; ++r)
        columns.push_back(Column::real(names[static_cast<std::size_t>(order[r])],
                                       std::vector<double>{pyfmt::numpy_round(shap_vals(order[r]), rnd)}));
    if (named < order.size()) {
        std::vector<double> rest;
        for (std::size_t r = named; r < order.size(); ++r) rest.push_back(shap_vals(order[r]));
        // The rest is summed first and rounded once, so that rounding errors of the single
        // contributions do not add up.
        const double others = linalg::pairwise_sum(rest);
        columns.push_back(Column::real("Others", std::vector<double>{pyfmt::numpy_round(others, rnd)}));
    }
    return Table(std::move(columns)).to_string({.index = false});
}

std::string first_summary_sentence(const std::string& intro, const std::string& pred_text,
                                   const std::string& predic_status, const std::string& avg_text,
                                   const std::string& adverb, const std::vector<std::string>& relevant) {
    const std::string opening = intro + " (" + pred_text + ") is " + predic_status + " average (" + avg_text + ")";
    // Without a factor that pushes the prediction the way it deviates, there is no list to give.
    if (relevant.empty()) return opening + ".";
    if (relevant.size() == 1) return opening + ", " + adverb + " due to a key factor: " + relevant[0] + ".";
    std::string factors_text;
    // Joins all but the last factor with commas; the last follows after ", and ". Three factors
    // read "A, B, and C" and two read "A, and B". The returns above guarantee at least two entries
    // here.
    for (std::size_t i = 0; i + 1 < relevant.size(); ++i) factors_text += (i ? ", " : "") + relevant[i];
    factors_text += ", and " + relevant.back();
    return opening + ", " + adverb + " due to " + std::to_string(relevant.size()) + " key factors: " + factors_text + ".";
}

std::optional<KeyFactors> key_factors(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c) {
    // Without this result the extremes section has no explainer and can only explain an extreme
    // that lies in the profile's own leaf.
    if (c.skip_section1) return std::nullopt;
    // A state without a recorded depth is treated as depth 0 and so takes the linear branch.
    const bool linear = state.tree_depth.value_or(0) == 0;
    print_heading(c, linear);

    KeyFactors out;
    double avg_pred = 0.0;
    if (linear) {
        out.shap_vals = linear_contributions(settings, state, c.X_encoded_noNAs, c.x_encoded_noNAs);
        avg_pred = mean_fitted_value(state);
    } else {
        ShapleyCase s = shapley_case(settings, state, c);
        // Records whether the notice was really printed, not just whether sampling took place; the
        // extremes section reads it to avoid printing the notice twice.
        out.sampling_noticed = s.explanation.sampled && !c.summary();
        if (out.sampling_noticed) *c.out << sampled_shapley_notice << '\n';
        if (c.detailed()) shapley::plot_waterfall(s.explanation, chart::file_name("Waterfall_plot_", c.filename));
        out.shap_vals = s.explanation.values;
        avg_pred = s.explanation.base_value;
        // The text is built in every mode because it is part of the result, but it is printed only
        // in detailed mode.
        out.SHAP_table = shap_table_text(out.shap_vals, c.colnamesX_noInt, avg_pred, c.pred, c.rnd);
        if (c.detailed()) *c.out << "\nTable of SHAP values\n" << *out.SHAP_table << '\n';
        // Moved last, once nothing in this branch needs s any more. From here on the explainer
        // belongs to the result.
        out.explainer = std::move(s.explainer);
    }

    const KeptFactors kept = kept_factors(out.shap_vals, c.prop_explained);
    out.top5_names_conclusion = at_positions(c.colnamesX_noInt, kept.kept);
    // These values keep their signs, whatever the member's name suggests, and the loop below
    // relies on that. Their number is that of the kept factors, not a fixed five.
    out.top5_abs_shapvals_conclusion = at_positions(out.shap_vals, kept.kept);
    const std::vector<std::string> adj_name = factor_list(c, kept, out.shap_vals);

    std::string predic_status;
    std::vector<std::string> relevant;
    for (std::size_t i = 0; i < adj_name.size(); ++i) {
        const double v = out.top5_abs_shapvals_conclusion[i];
        // Keeps the factors that push the way the prediction deviates. For a prediction of 10
        // against an average of 12, a contribution of -3 is listed and one of +1 is not. When both
        // are exactly equal, every kept factor is listed.
        if (c.pred < avg_pred ? v < 0.0 : c.pred == avg_pred ? true : v > 0.0) relevant.push_back(adj_name[i]);
    }
    // Uses the same unrounded comparisons as the loop above; change both together, or the stated
    // direction and the listed factors could contradict each other.
    predic_status = c.pred < avg_pred ? "lower than" : c.pred == avg_pred ? "equal to the" : "higher than";

    // The pie prints its own introduction, so it has to come before the closing sentence, which is
    // written in every mode.
    contribution_pie(c, kept, out.shap_vals);
    *c.out << '\n'
           << first_summary_sentence(c.section_intro[0], report_number(c.pred, c.rnd), predic_status,
                                        report_number(avg_pred, c.rnd), adverb_of(c, kept, out.shap_vals), relevant)
              << '\n';
    return out;
}

}  // namespace korva_free::explain
