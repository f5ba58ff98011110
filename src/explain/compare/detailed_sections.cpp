#include "explain/compare/detailed_sections.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "explain/charts/feature_difference_bar.hpp"
#include "explain/decision_path.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/report_text.hpp"
#include "platform/chart/file_name.hpp"
#include "platform/clock/clock.hpp"
#include "platform/frontend/frontend.hpp"
#include "platform/shapley/waterfall.hpp"
#include "reports/leaf_listing.hpp"
#include "reports/plot_tree.hpp"

namespace korva_free::explain {
namespace {

// One profile's path: its line, then its diagram drawn while the path is marked.
void profile_path(const KORVASettings& settings, KORVAState& state, const ComparisonInputs& c,
                  const Eigen::VectorXd& x_encoded, const PathData& data, bool second, const std::string& intro,
                  int leaf, const std::string& stem) {
    const SummaryVisitSync summary_sync(state);  // runs after the marks are cleared
    const MarkedPath marked(*state.root, x_encoded, data);
    const std::vector<std::string> conditions = path_conditions(marked.path(), second);
    if (!conditions.empty()) *c.out << (second ? "\n" : "") << path_line(intro, conditions, leaf) << '\n';
    reports::plot_tree(settings, state, {.filename = stem + c.filename.value_or(clock::today()), .indiv = true},
                       *c.out);
}

void path_section(const KORVASettings& settings, KORVAState& state, const ComparisonInputs& c,
                  const PredictionDifference& d, bool same_leaf) {
    *c.out << heading_block("🔸 Root-to-Leaf Path", '-');
    const PathData data{.colnamesX = c.colnamesX,
                        .X_train_copy = c.X_train_copy,
                        .X_encoded = c.X_encoded,
                        .catvar = state.catvar,
                        .rnd = c.rnd};
    if (same_leaf) {
        profile_path(settings, state, c, c.x1_encoded, data, false, "Both profiles fall into a group with ", d.leaf_x1,
                     "Root-to-Leaf_path_x1_x2_");
        return;
    }
    profile_path(settings, state, c, c.x1_encoded, data, false, "The first profile falls into a group with ", d.leaf_x1,
                 "Root-to-Leaf_path_x1_");
    profile_path(settings, state, c, c.x2_encoded, data, true,
                 "On the other hand, the second profile falls into a group with ", d.leaf_x2, "Root-to-Leaf_path_x2_");
}

void coefficient_section(const KORVASettings& settings, const KORVAState& state, const PredictionDifference& d,
                         bool same_leaf, std::ostream& out) {
    // The listing opens with a line break, which ends the underline.
    out << "\n🔸 Model Coefficients\n" << std::string(20, '-');
    const Value leaves = same_leaf ? Value(d.leaf_x1) : Value(ValueList{d.leaf_x1, d.leaf_x2});
    out << reports::leaf_coefficients_text(settings, state, {.leaves = leaves});
}

void effects_bar_chart(const ComparisonInputs& c, const DifferenceEffects& e) {
    std::vector<std::string> names;
    std::vector<double> diffs;
    for (Eigen::Index j : e.selection.kept()) {
        names.push_back(c.colnamesX[static_cast<std::size_t>(j)]);
        diffs.push_back(e.delta_feat_contributions(j));
    }
    // A single selected effect of 0 has nothing to draw.
    if (diffs.size() == 1 && diffs[0] == 0.0) return;
    plot_feature_differences_bar(names, diffs, std::floor((1.0 - e.prop_left_out) * 100.0), c.p);
}

void waterfall(const ComparisonInputs& c, shapley::Explanation explanation, const ValueList& x_array,
               const std::string& prefix) {
    explanation.display_data = x_array;  // the profile's own values label the features
    shapley::plot_waterfall(explanation, chart::file_name(prefix, c.filename));
}

void graphical_section(const ComparisonInputs& c, const DifferenceEffects& e,
                       const std::optional<ProfileShapley>& shap) {
    *c.out << heading_block("🔸 Additional Graphical Summaries", '-')
           << (frontend::in_notebook()
                      ? "The graphs below offer visual insights into the factors driving prediction differences "
                        "between the two requested profiles.\n"
                      : "The graphs saved to your device offer visual insights into the factors driving prediction "
                        "differences between the two requested profiles.\n");
    if (e.available()) effects_bar_chart(c, e);
    if (!shap) return;
    waterfall(c, shap->x1, c.x1_array, "Waterfall_plot_x1_");
    waterfall(c, shap->x2, c.x2_array, "Waterfall_plot_x2_");
}

}  // namespace

std::vector<std::string> path_conditions(const RootToLeafPath& path, bool reversed) {
    // The reduction lists the kept conditions from the highest feature position down.
    std::vector<std::string> conditions = reduced_conditions(path);
    if (!reversed) std::reverse(conditions.begin(), conditions.end());
    return conditions;
}

std::string path_line(const std::string& intro, const std::vector<std::string>& conditions, int leaf) {
    return intro + join_phrases(conditions, " and ") + " (Node ID: " + std::to_string(leaf) + ").";
}

void detailed_sections(const KORVASettings& settings, KORVAState& state, const ComparisonInputs& c,
                       const PredictionDifference& d, const DifferenceEffects& e,
                       const std::optional<ProfileShapley>& shap) {
    if (!c.detailed()) return;
    if (state.tree_depth.value_or(0) > 0) path_section(settings, state, c, d, e.same_leaf);
    coefficient_section(settings, state, d, e.same_leaf, *c.out);
    graphical_section(c, e, shap);
}

}  // namespace korva_free::explain
