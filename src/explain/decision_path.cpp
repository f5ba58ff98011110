/*
 * Retraces the profile's way through the tree and passes the node where it ends on to later
 * sections. The walk is cut down to one condition per feature and direction, which become a
 * sentence, while the node ids of the same walk mark the path in the diagram. A model without a
 * tree gets only its heading and keeps the leaf passed in.
 */
#include "explain/decision_path.hpp"

#include <algorithm>
#include <ostream>
#include <set>

#include "explain/report_text.hpp"
#include "platform/clock/clock.hpp"
#include "reports/plot_tree.hpp"

namespace korva_free::explain {
namespace {

void print_heading(const ExplainContext& c, bool tree) {
    if (c.summary()) return;
    *c.out << heading_block("🔹 How Your Prediction Was Made", '-');
    if (tree)
        *c.out << "This section explains the model's logic: your profile followed a path through the decision "
                     "tree, landing in a group where certain key factors influenced the prediction.\n"
                  << "The 'root-to-leaf' plot illustrating this path has been conveniently saved to your device.\n";
    else
        *c.out << "The table below shows how key factors contributed to your prediction.\n";
}

}  // namespace

std::vector<std::string> reduced_conditions(const RootToLeafPath& path) {
    // The three lists of the path run in parallel: index i is the same step in the features, the
    // directions and the printed conditions.
    const std::vector<int>& features = path.feat_ix_in_path;
    if (features.size() <= 1) return path.printout_list;
    std::vector<std::size_t> relevant_ix;
    for (const int featj : std::set<int>(features.begin(), features.end())) {
        std::set<std::string> directions;  // code points order: ">" < "NA" < "NA>" < "NA≤" < "≤"
        for (std::size_t i = 0; i < features.size(); ++i)
            if (features[i] == featj) directions.insert(path.direction_list[i]);
        for (const std::string& directionk : directions) {
            // Steps are stored from the root down, so the last match overwrites the earlier ones
            // and the deepest remains. The 0 is always replaced, as each direction in the set came
            // from a matching step.
            std::size_t deepest = 0;
            for (std::size_t i = 0; i < features.size(); ++i)
                if (features[i] == featj && path.direction_list[i] == directionk) deepest = i;
            relevant_ix.push_back(deepest);
        }
    }
    std::vector<std::string> kept;
    // Features {2, 0, 2} with directions {"≤", ">", "≤"} collect the indices {1, 2}; read
    // backwards, condition 2 is told before condition 1.
    for (auto it = relevant_ix.rbegin(); it != relevant_ix.rend(); ++it) kept.push_back(path.printout_list[*it]);
    return kept;
}

std::string path_sentence(const std::vector<std::string>& conditions) {
    return "Your profile falls into a group with " + join_phrases(conditions, " and ") + ".";
}

DecisionPath decision_path(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                           const Node& leaf) {
    const bool tree = state.tree_depth.value_or(0) > 0;
    print_heading(c, tree);
    DecisionPath out{.printout_list = {}, .curr_node = &leaf};
    if (!tree) return out;

    const PathData data{.colnamesX = c.colnamesX,
                        .X_train_copy = c.X_train_copy,
                        .X_encoded = c.X_encoded,
                        .catvar = state.catvar,
                        .rnd = c.rnd};
    const RootToLeafPath path = get_root_to_leaf_path(*state.root, c.x_encoded, data);
    out.printout_list = reduced_conditions(path);
    // Set in summary mode too, since the sections that follow need the end node even when no path
    // is printed.
    out.curr_node = path.end;
    if (!c.summary()) {
        // The sentence ends its line, so what follows starts on a line of its own.
        if (!out.printout_list.empty()) *c.out << '\n' << path_sentence(out.printout_list) << '\n';
        out.summary = reports::plot_tree(settings, state,
                                         {.filename = "Root-to-Leaf_path_" + c.filename.value_or(clock::today()),
                                          .indiv = true},
                                         *c.out, path.node_ids)
                          .summary;
    }
    return out;
}

}  // namespace korva_free::explain
