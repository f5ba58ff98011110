/*
 * Turns a fitted tree into a Graphviz description. model_to_dot checks for the renderer, rebuilds
 * the node summary, encodes the training predictors and hands references to all of it to
 * tree_graph, where a DiagramBuilder makes the boxes first and the connecting lines second. Labels
 * of categorical splits share state: each records the categories it sends left, and a child
 * splitting on the same column reads its parent's record, so a parent must be labelled before its
 * children.
 */
#include "reports/tree_diagram.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>

#include "korva_free/errors.hpp"
#include "model/encoding.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "reports/category_sides.hpp"
#include "model/imputation.hpp"

namespace korva_free::reports {
namespace {

const char* const split_fill = "burlywood1";
const char* const leaf_fill = "darkolivegreen1";
const char* const off_path_fill = "white";

using tree::LeafSummary;
using tree::SplitSummary;

// A field as Python's str writes it: integers as decimal text, reals in their shortest form, texts
// bare, an absent field "None".
std::string plain(const std::optional<std::string>& v) { return v ? *v : "None"; }
std::string plain(const std::optional<int>& v) { return v ? pyfmt::repr(std::int64_t{*v}) : "None"; }
std::string plain(const std::optional<double>& v) { return v ? pyfmt::repr(*v) : "None"; }

// A field the label needs as a number; an absent one is the TypeError of a None used as one.
template <class T>
double number(const std::optional<T>& v) {
    if (!v) throw TypeError("must be real number, not NoneType");
    return static_cast<double>(*v);
}

// R² with two decimals, or the text ("-") of a leaf whose targets do not vary, unchanged.
std::string r2_text(const std::optional<NodeR2>& r2) {
    if (!r2) return "None";
    if (const auto* text = std::get_if<std::string>(&*r2)) return *text;
    return pyfmt::format(std::get<double>(*r2), ".2f");
}

// Stores borrowed pointers by node id, so the tree must outlive the map. A null node ends the
// descent and adds nothing.
void index_nodes(const Node* node, std::map<int, const Node*>& out) {
    if (node == nullptr) return;
    out[node->node_id] = node;
    index_nodes(node->left.get(), out);
    index_nodes(node->right.get(), out);
}

// Keeps the order of `values`: a, b, c without b gives a, c. An empty `removed` leaves the list as
// it is.
std::vector<Value> without(const std::vector<Value>& values, const std::vector<Value>& removed) {
    std::vector<Value> out;
    for (const Value& v : values)
        if (std::find(removed.begin(), removed.end(), v) == removed.end()) out.push_back(v);
    return out;
}

// The counterpart of `without`, also in the order of `values`; an empty `kept` gives an empty
// list.
std::vector<Value> within(const std::vector<Value>& values, const std::vector<Value>& kept) {
    std::vector<Value> out;
    for (const Value& v : values)
        if (std::find(kept.begin(), kept.end(), v) != kept.end()) out.push_back(v);
    return out;
}

std::string graph_name(model::LeafEstimator estimator) {
    switch (estimator) {
        case model::LeafEstimator::sarvo: return "sarvo_tree";
        case model::LeafEstimator::adaptive_net: return "revuvi_tree";
    }
    // Reached only by a value that matches no case.
    return "revuvi_tree";
}

// Draws one diagram from a source it holds by reference, so the source and what it refers to must
// outlive the builder. The categories recorded while labelling belong to that one build.
class DiagramBuilder {
public:
    DiagramBuilder(const DiagramSource& source, DiagramKind kind, const std::vector<int>& path_ids,
                   const DiagramOptions& options)
        : source_(source), kind_(kind), path_ids_(path_ids.begin(), path_ids.end()), options_(options) {
        index_nodes(source.root, nodes_);
    }

    graphviz::Graph build() {
        graphviz::Graph graph{.name = graph_name(source_.model_in_leaves)};
        if (kind_ == DiagramKind::path_marked) graph.set_attribute("dpi", "200");
        // The summary's order matters here: split_label both reads and fills used_cat_values_, so
        // a parent visited after its child would have no record to offer.
        for (const auto& [id, record] : source_.summary) {
            const SplitSummary* split = record.split();
            // The leaf part is dereferenced only when there is no split part, so each record must
            // hold one of the two. Graphviz applies fillcolor because the style includes "filled".
            graph.nodes.push_back({std::to_string(id),
                                   {{"label", split ? split_label(id, *split) : leaf_label(id, *record.leaf())},
                                    {"shape", "box"},
                                    {"style", "rounded, filled"},
                                    {"fillcolor", fill(split != nullptr, id)}}});
        }
        for (const auto& [id, record] : source_.summary) {
            const SplitSummary* split = record.split();
            if (!split) continue;
            // The slot decides the answer: 0 is the left child and "True", 1 the right child and
            // "False". An empty slot draws no line.
            for (std::size_t c = 0; c < split->children.size(); ++c)
                if (split->children[c])
                    graph.edges.push_back(
                        {std::to_string(id), plain(split->children[c]), {{"label", c == 0 ? "True" : "False"}}});
        }
        return graph;
    }

private:
    std::string fill(bool split, int id) const {
        // Being off the path overrides the split and leaf colours. The whole-tree kind never looks
        // at the ids.
        if (kind_ == DiagramKind::path_marked && !path_ids_.contains(id)) return off_path_fill;
        return split ? split_fill : leaf_fill;
    }

    std::string split_label(int id, const SplitSummary& split) {
        const std::string col = plain(split.col);
        const int col_ix = static_cast<int>(number(split.col_ix));
        // Tested before the type, so a categorical column lists its categories whatever the
        // split's type is.
        if (model::is_categorical(col_ix, source_.catvar)) return categorical_label(id, split, col, col_ix);
        // Returns before the threshold is read, so a split of this type may have none; for the
        // others an absent threshold is a TypeError.
        if (split.type == 1) return col + " = NA";
        const std::string th = pyfmt::repr(number(split.th));
        return col + (split.type == 3 ? " ≤* " : " ≤ ") + th;
    }

    // Categories on both sides over every training row; a child of a split on the same column keeps
    // to what reaches it: a right child drops the categories its parent sent left, a left child keeps
    // only those (on both of its sides), so neither states an empty or unreachable set.
    std::string categorical_label(int id, const SplitSummary& split, const std::string& col, int col_ix) {
        // The sides come from the encoded column and th_raw, whereas the numeric label prints th.
        CategorySides sides = category_sides(source_.X_train_copy, source_.X_encoded, col_ix, number(split.th_raw));
        // Say the parent sent a, b left out of a, b, c, d. A right child with sides a, b, c and d
        // then states c and d; a left child with sides a and b, c, d states a and b.
        if (const auto parent = same_column_parent(id, col_ix)) {
            const auto recorded = used_cat_values_.find(parent->id);
            const std::vector<Value> parent_left =
                recorded != used_cat_values_.end() ? recorded->second : std::vector<Value>{};
            if (parent->children[1] == id) {
                sides.at_or_below = without(sides.at_or_below, parent_left);
            } else if (parent->children[0] == id) {
                sides.at_or_below = within(sides.at_or_below, parent_left);
                sides.above = within(sides.above, parent_left);
            }
        }
        // Stored after narrowing, so a further split on the same column below starts from the
        // reduced set. In the example above, the right child records only c, not a, b, c.
        used_cat_values_[id] = sides.at_or_below;
        return categorical_condition(col, sides.at_or_below, sides.above, CategoryText::literal);
    }

    struct Parent {
        int id;
        std::array<std::optional<int>, 2> children;
    };

    // The parent of node `id` when it splits on the same column.
    std::optional<Parent> same_column_parent(int id, int col_ix) const {
        // An id absent from the summary throws here, while a missing parent, a parent that is a
        // leaf or one on another column just means there is nothing to narrow.
        const std::optional<int> parent = source_.summary.at(id).parent;
        if (!parent) return std::nullopt;
        const auto it = source_.summary.find(*parent);
        if (it == source_.summary.end()) return std::nullopt;
        const SplitSummary* split = it->second.split();
        if (!split || split->col_ix != col_ix) return std::nullopt;
        return Parent{it->first, split->children};
    }

    std::string leaf_label(int id, const LeafSummary& leaf) const {
        const std::string head = "[Node " + std::to_string(id) + "], N: " + plain(leaf.samples) + "\nR²: " +
                                 r2_text(leaf.R2) + ", RMSE: " + plain(leaf.RMSE) + "\n";
        const std::string mean = "Mean(y): " + leaf.Avg;
        // Picks one of three forms. With the default limit of 2, a leaf with no nonzero slopes
        // shows the mean alone, one with 1 or 2 shows its equation, and one with 3 shows the count
        // and its top feature instead.
        const double nonzeros = number(leaf.Nonzeros);
        if (nonzeros == 0) return head + mean;
        if (nonzeros <= options_.n_coefs_to_display) return head + equation(id, leaf) + "\n" + mean;
        return head + "NonZero Coefs: " + plain(leaf.Nonzeros) + "\nTop Feat: " + plain(leaf.topfeat) +
               "\nCorr: " + plain(leaf.topcor) + "\n" + mean;
    }

    std::string equation(int id, const LeafSummary& leaf) const {
        // Coefficients in original units are preferred; the fitted ones stand in when those are
        // absent.
        const std::vector<double>& betas = leaf.betas_orig ? *leaf.betas_orig : leaf.betas;
        const auto node = nodes_.find(id);
        // A constant-only leaf names no column, so it can be written without its node; with slopes
        // the node is needed to map them to columns.
        if (betas.size() > 1 && node == nodes_.end())
            throw ValueError("the summary describes node " + std::to_string(id) + ", which the tree does not hold");
        const std::vector<int> nc_ix =
            node != nodes_.end() ? node->second->nc_ix.value_or(std::vector<int>{}) : std::vector<int>{};
        return leaf_equation(betas, nc_ix, source_.colnamesX, options_.rnd);
    }

    const DiagramSource& source_;
    DiagramKind kind_;
    std::set<int> path_ids_;
    DiagramOptions options_;
    std::map<int, const Node*> nodes_;
    std::map<int, std::vector<Value>> used_cat_values_;  // each categorical split's ≤-side categories
};

}  // namespace

// Entry 0 is the intercept and entry j belongs to column nc_ix[j - 1]. With betas 2.04, -1.26,
// 0.03, nc_ix 3, 5 and rnd 1, the intercept gives 2.0, the first slope gives -1.3 times the name
// at position 3, and the last rounds to 0.0 and is dropped.
std::string leaf_equation(const std::vector<double>& betas, const std::vector<int>& nc_ix,
                          const std::vector<std::string>& colnamesX, int rnd) {
    std::string eq = "ŷ =";
    for (std::size_t j = 0; j < betas.size(); ++j) {
        const double coef = pyfmt::round_half_even(betas[j], rnd);
        // Also true for negative zero. Skipping comes before the checks below, so only slopes that
        // are printed need a column and a name.
        if (coef == 0.0) continue;
        if (j == 0) {
            eq += " " + pyfmt::repr(coef);
            continue;
        }
        if (j > nc_ix.size())
            throw ValueError("a leaf has " + std::to_string(betas.size() - 1) + " slopes but " +
                             std::to_string(nc_ix.size()) + " non-constant columns");
        const int column = nc_ix[j - 1];
        // A single name is used for every slope, whatever its column number, so the range check
        // does not apply.
        const bool one_name = colnamesX.size() == 1;
        if (!one_name && (column < 0 || static_cast<std::size_t>(column) >= colnamesX.size()))
            throw ValueError("no predictor name for column " + std::to_string(column));
        eq += " + " + pyfmt::repr(coef) + "×" + (one_name ? colnamesX.front() : colnamesX[static_cast<std::size_t>(column)]);
    }
    return eq;
}

graphviz::Graph tree_graph(const DiagramSource& source, DiagramKind kind, const std::vector<int>& path_ids,
                           const DiagramOptions& options) {
    return DiagramBuilder(source, kind, path_ids, options).build();
}

ModelDiagram model_to_dot(const KORVASettings& settings, const KORVAState& state, DiagramKind kind,
                          const DiagramOptions& options, const std::vector<int>& path_ids) {
    graphviz::require_dot();
    if (!state.root) throw AttributeError("root is not set: the model has not been fitted");
    const std::vector<std::string> colnamesX = state.colnamesX.value_or(std::vector<std::string>{});
    const tree::TreeSummary summary = tree::node_summary(*state.root, colnamesX);
    ModelDiagram diagram{.graph = {}, .summary = tree::summary_entries(summary)};
    // X_train_copy is passed on by reference into this object, so it has to stay alive until the
    // graph is built.
    const model::EncodedTrainingData data = model::get_X_encoded(state);
    const Eigen::MatrixXd X_encoded = data.X_encoded.to_matrix();
    // The temporary source lives to the end of this call, long enough for the builder, and the
    // returned graph is a value of its own.
    diagram.graph = tree_graph({.summary = summary,
                                .root = state.root.get(),
                                .colnamesX = colnamesX,
                                .catvar = state.catvar,
                                .X_encoded = X_encoded,
                                .X_train_copy = data.X_train_copy,
                                .model_in_leaves = model::leaf_estimator_of(settings.model_in_leaves)},
                               kind, path_ids, options);
    return diagram;
}

std::vector<int> visited_node_ids(const Node& root) {
    std::vector<int> ids;
    // The search continues below an unmarked node, so marks need not form an unbroken path from
    // the root.
    if (root.visited) ids.push_back(root.node_id);
    for (const Node* child : {root.left.get(), root.right.get()})
        if (child) {
            const std::vector<int> below = visited_node_ids(*child);
            ids.insert(ids.end(), below.begin(), below.end());
        }
    return ids;
}

}  // namespace korva_free::reports
