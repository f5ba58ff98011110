/*
 * Shows which features drive each profile's own prediction, as two pies and a sentence comparing
 * their order. Shapley values arrive from the effects step or are computed here, pie_slices
 * reduces them to the leading features plus a remainder, and the slice names then serve as the
 * rankings. The values are handed back to the caller so that they need not be computed again.
 */
#include "explain/compare/profile_importance.hpp"

#include <algorithm>
#include <ostream>

#include "explain/charts/contribution_pies.hpp"
#include "explain/share_selection.hpp"
#include "platform/frontend/frontend.hpp"

namespace korva_free::explain {
namespace {

constexpr int kSliceCap = 7;
// Upper limit on the requested share: a request of 1.0 is lowered to 0.9, while 0.6 stays as it
// is.
constexpr double kShareCap = 0.9;

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    // The separator is added only once some text exists, so the result does not start with one; an
    // empty list gives an empty string.
    for (const std::string& name : names) text += (text.empty() ? "" : " > ") + name;
    return text;
}

void draw_pies(const ComparisonInputs& inputs, const PieSlices& pie1, const PieSlices& pie2) {
    *inputs.out << '\n';
    if (frontend::in_notebook()) {
        *inputs.out << "Complementing this, the pie charts below reveal how the main prediction drivers compare for "
                     "each profile.\n";
        // In a notebook both versions are called: the static one with its plot option off, then
        // the interactive one, which alone receives the supplied values.
        plot_pred_contribution_pies(pie1.names, pie2.names, pie1.values, pie2.values, pie1.perc_explained,
                                    pie2.perc_explained, inputs.p, {.filename = inputs.filename, .plot = false});
        plot_pred_contribution_pies_plotly(pie1.names, pie2.names, pie1.values, pie2.values, pie1.perc_explained,
                                           pie2.perc_explained, inputs.p,
                                           {.values1 = pie1.shown_values, .values2 = pie2.shown_values});
    } else {
        *inputs.out << "Complementing this, the pie charts saved to your device show how the main prediction drivers "
                     "compare for each profile.\n";
        plot_pred_contribution_pies(pie1.names, pie2.names, pie1.values, pie2.values, pie1.perc_explained,
                                    pie2.perc_explained, inputs.p, {.filename = inputs.filename});
    }
}

}  // namespace

PieSlices pie_slices(const ComparisonInputs& inputs, const Eigen::VectorXd& shap_vals, const ValueList& x_array) {
    const ShareSelection s = select_to_share(shap_vals, std::min(inputs.prop_explained, kShareCap), kSliceCap);
    PieSlices pie;
    // The three vectors grow together, so one index describes one slice, and the order of the
    // selection becomes the ranking.
    for (Eigen::Index j : s.kept()) {
        const auto at = static_cast<std::size_t>(j);
        pie.names.push_back(inputs.colnamesX[at]);
        pie.values.push_back(shap_vals(j));
        pie.shown_values.push_back(x_array[at].str());
    }
    // Without any contribution every feature is kept in full: nothing is left for an "Other" slice.
    pie.perc_explained = s.perc_explained();
    // With 10 predictors, 6 of them kept and 18 of a total of 20 covered, the share is 90 and the
    // slice becomes "Other (4)" with value 2. Because the share is rounded down, 99.6 % also gets
    // this slice. The empty text keeps shown_values as long as the other two vectors.
    if (pie.perc_explained < 100.0) {
        pie.names.push_back("Other (" + std::to_string(inputs.p - s.k) + ")");
        pie.values.push_back(s.total - s.cumsum);
        pie.shown_values.emplace_back();
    }
    return pie;
}

std::string ranking_sentence(const ComparisonInputs& inputs, const std::vector<std::string>& ranking1,
                             const std::vector<std::string>& ranking2) {
    const std::string opening = inputs.summary() ? "🔸 " : "Takeaway: ";
    // Compares names position by position, so the same features in another order count as
    // different rankings. An "Other (n)" entry takes part in the comparison and is printed last.
    if (ranking1 == ranking2)
        return opening +
               "Both profiles share the same feature importance ranking for their predictions: " + joined(ranking1) +
               ".";
    return opening +
           "The two profiles differ in how important each factor is to their respective individual "
           "predictions. Specifically, " +
           joined(ranking1) + " for the first profile, while " + joined(ranking2) + " for the second.";
}

std::optional<ProfileShapley> profile_importance(const KORVASettings& settings, const KORVAState& state,
                                                 const ComparisonInputs& inputs, std::optional<ProfileShapley> shap) {
    // Checked before anything is printed or computed; beyond the budget even values passed in are
    // not returned.
    if (!shapley::within_budget(inputs.p)) return std::nullopt;
    // Profiles that share a leaf arrive without Shapley values, because their effects come from
    // the leaf's coefficients. From here on shap is set, which the dereferences below rely on.
    if (!shap) shap = profile_shapley(settings, state, inputs);
    const PieSlices pie1 = pie_slices(inputs, shap->x1.values, inputs.x1_array);
    const PieSlices pie2 = pie_slices(inputs, shap->x2.values, inputs.x2_array);
    if (!inputs.summary())
        draw_pies(inputs, pie1, pie2);
    else
        *inputs.out << '\n';
    *inputs.out << ranking_sentence(inputs, pie1.names, pie2.names) << '\n';
    return shap;
}

}  // namespace korva_free::explain
