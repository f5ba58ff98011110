/*
 * Writes the sections that only the detailed comparison has, all to the stream held in the inputs.
 * detailed_sections runs them in a fixed order: paths, coefficients, charts. Where both profiles
 * share a leaf, its path and its coefficients are given once. The node summary of the last tree
 * diagram is handed back from profile_path through path_section to the caller.
 */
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

using Summary = std::optional<std::map<int, ValueDict>>;

// One profile's path: its line, then its diagram with the path's nodes marked.
Summary profile_path(const KORVASettings& settings, const KORVAState& state, const ComparisonInputs& inputs,
                     const Eigen::VectorXd& x_encoded, const PathData& data, bool second, const std::string& intro,
                     int leaf, const std::string& stem) {
    const RootToLeafPath path = get_root_to_leaf_path(*state.root, x_encoded, data);
    const std::vector<std::string> conditions = path_conditions(path, second);
    // A path without conditions gets no line, but its diagram is still drawn. The extra line break
    // sets the second profile's line apart from the output of the first.
    if (!conditions.empty()) *inputs.out << (second ? "\n" : "") << path_line(intro, conditions, leaf) << '\n';
    // The diagram's name is the stem followed by the chosen file name or, without one, today's
    // date: "Root-to-Leaf_path_x1_" with the name "a" gives "Root-to-Leaf_path_x1_a".
    return reports::plot_tree(settings, state,
                              {.filename = stem + inputs.filename.value_or(clock::today()), .indiv = true},
                              *inputs.out, path.node_ids)
        .summary;
}

Summary path_section(const KORVASettings& settings, const KORVAState& state, const ComparisonInputs& inputs,
                     const PredictionDifference& difference, bool same_leaf) {
    *inputs.out << heading_block("🔸 Root-to-Leaf Path", '-');
    const PathData data{.colnamesX = inputs.colnamesX,
                        .X_train_copy = inputs.X_train_copy,
                        .X_encoded = inputs.X_encoded,
                        .catvar = state.catvar,
                        .rnd = inputs.rnd};
    // In a tree one leaf has one path from the root, so tracing the first profile serves for both.
    // The paths are followed with the encoded values whose NaNs are kept, not with the filled
    // ones, because a condition can itself concern a missing value.
    if (same_leaf)
        return profile_path(settings, state, inputs, inputs.x1_encoded, data, false,
                            "Both profiles fall into a group with ", difference.leaf_x1, "Root-to-Leaf_path_x1_x2_");
    // The summary of this first diagram is dropped; the one drawn for the second profile is
    // returned.
    profile_path(settings, state, inputs, inputs.x1_encoded, data, false, "The first profile falls into a group with ",
                 difference.leaf_x1, "Root-to-Leaf_path_x1_");
    return profile_path(settings, state, inputs, inputs.x2_encoded, data, true,
                        "On the other hand, the second profile falls into a group with ", difference.leaf_x2,
                        "Root-to-Leaf_path_x2_");
}

void coefficient_section(const KORVASettings& settings, const KORVAState& state,
                         const PredictionDifference& difference, bool same_leaf, std::ostream& out) {
    // The listing opens with a line break, which ends the underline.
    out << "\n🔸 Model Coefficients\n" << std::string(20, '-');
    // A shared leaf is passed as a single ID. Two leaves are passed as a list with the first
    // profile's leaf in front.
    const Value leaves =
        same_leaf ? Value(difference.leaf_x1) : Value(ValueList{difference.leaf_x1, difference.leaf_x2});
    out << reports::leaf_coefficients_text(settings, state, {.leaves = leaves});
}

void effects_bar_chart(const ComparisonInputs& inputs, const DifferenceEffects& effects) {
    std::vector<std::string> names;
    std::vector<double> diffs;
    // Names and effects are filled together, so entry i of one belongs to entry i of the other, in
    // the order of the selection.
    for (Eigen::Index j : effects.selection.kept()) {
        names.push_back(inputs.colnamesX[static_cast<std::size_t>(j)]);
        diffs.push_back(effects.delta_feat_contributions(j));
    }
    // A single selected effect of 0 has nothing to draw.
    if (diffs.size() == 1 && diffs[0] == 0.0) return;
    // The explained share is rounded down so that the chart does not overstate it: a left-out
    // share of 0.056 leaves 94.4 percent, passed on as 94.
    plot_feature_differences_bar(names, diffs, std::floor((1.0 - effects.prop_left_out) * 100.0), inputs.p);
}

// The explanation is taken by value, so setting its display data leaves the caller's Shapley
// results as they were.
void waterfall(const ComparisonInputs& inputs, shapley::Explanation explanation, const ValueList& x_array,
               const std::string& prefix) {
    explanation.display_data = x_array;  // the profile's own values label the features
    shapley::plot_waterfall(explanation, chart::file_name(prefix, inputs.filename));
}

void graphical_section(const ComparisonInputs& inputs, const DifferenceEffects& effects,
                       const std::optional<ProfileShapley>& shap) {
    *inputs.out << heading_block("🔸 Additional Graphical Summaries", '-')
                << (frontend::in_notebook()
                      ? "The graphs below offer visual insights into the factors driving prediction differences "
                        "between the two requested profiles.\n"
                      : "The graphs saved to your device offer visual insights into the factors driving prediction "
                        "differences between the two requested profiles.\n");
    // The two kinds of chart depend on different inputs. Missing effects drop only the bar chart,
    // and missing Shapley values drop only the waterfalls; the heading and its text are printed in
    // either case.
    if (effects.available()) effects_bar_chart(inputs, effects);
    if (!shap) return;
    waterfall(inputs, shap->x1, inputs.x1_array, "Waterfall_plot_x1_");
    waterfall(inputs, shap->x2, inputs.x2_array, "Waterfall_plot_x2_");
}

}  // namespace

std::vector<std::string> path_conditions(const RootToLeafPath& path, bool reversed) {
    // The reduction lists the kept conditions from the highest feature position down.
    std::vector<std::string> conditions = reduced_conditions(path);
    // If the reduction gives conditions on features 5, 2 and 0, the unreversed list reads 0, 2, 5
    // and the reversed one 5, 2, 0. profile_path asks for the reversed order for the second
    // profile when the leaves differ.
    if (!reversed) std::reverse(conditions.begin(), conditions.end());
    return conditions;
}

std::string path_line(const std::string& intro, const std::vector<std::string>& conditions, int leaf) {
    return intro + join_phrases(conditions, " and ") + " (Node ID: " + std::to_string(leaf) + ").";
}

std::optional<std::map<int, ValueDict>> detailed_sections(const KORVASettings& settings, const KORVAState& state,
                                                          const ComparisonInputs& inputs,
                                                          const PredictionDifference& difference,
                                                          const DifferenceEffects& effects,
                                                          const std::optional<ProfileShapley>& shap) {
    // Callers may call this in any mode: outside detailed mode it writes nothing and returns no
    // summary.
    if (!inputs.detailed()) return std::nullopt;
    Summary summary;
    // An unset depth counts as 0. Without a split there is no path to describe, so the section is
    // skipped and the summary stays empty, while the coefficients and the charts still follow.
    if (state.tree_depth.value_or(0) > 0) summary = path_section(settings, state, inputs, difference, effects.same_leaf);
    coefficient_section(settings, state, difference, effects.same_leaf, *inputs.out);
    graphical_section(inputs, effects, shap);
    return summary;
}

}  // namespace korva_free::explain
