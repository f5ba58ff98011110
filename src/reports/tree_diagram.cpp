#include "reports/tree_diagram.hpp"

#include <algorithm>
#include <set>

#include "korva_free/errors.hpp"
#include "model/encoding.hpp"
#include "platform/graphviz/dot_runner.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "reports/category_sides.hpp"
#include "training/node_summary.hpp"
#include "model/imputation.hpp"

namespace korva_free::reports {
namespace {

const char* const split_fill = "burlywood1";
const char* const leaf_fill = "darkolivegreen1";
const char* const off_path_fill = "white";

bool is_split(const ValueDict& entry) { return entry.contains("col"); }

// The entry's value under `key`, None when it has none.
Value entry_value(const ValueDict& entry, const std::string& key) {
    return entry.contains(key) ? entry.at(key) : Value();
}

std::vector<double> numbers_of(const Value& list) {
    std::vector<double> out;
    for (const Value& v : list.as_list()) out.push_back(v.as_double());
    return out;
}

// Integers as decimal text, reals in their shortest form, texts bare.
std::string plain(const Value& v) { return v.str(); }

// R² with two decimals, or the text ("-") of a leaf whose targets do not vary, unchanged.
std::string r2_text(const Value& r2) { return r2.is_number() ? pyfmt::format(r2.as_double(), ".2f") : r2.str(); }

void index_nodes(const Node* node, std::map<int, const Node*>& out) {
    if (node == nullptr) return;
    out[node->node_id] = node;
    index_nodes(node->left.get(), out);
    index_nodes(node->right.get(), out);
}

std::vector<Value> without(const std::vector<Value>& values, const std::vector<Value>& removed) {
    std::vector<Value> out;
    for (const Value& v : values)
        if (std::find(removed.begin(), removed.end(), v) == removed.end()) out.push_back(v);
    return out;
}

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
    return "revuvi_tree";
}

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
        for (const auto& [id, entry] : source_.summary) {
            const bool split = is_split(entry);
            graph.nodes.push_back({std::to_string(id),
                                   {{"label", split ? split_label(id, entry) : leaf_label(id, entry)},
                                    {"shape", "box"},
                                    {"style", "rounded, filled"},
                                    {"fillcolor", fill(split, id)}}});
        }
        for (const auto& [id, entry] : source_.summary) {
            if (!entry.contains("children")) continue;
            const ValueList& children = entry.at("children").as_list();
            for (std::size_t c = 0; c < children.size(); ++c)
                if (!children[c].is_none())
                    graph.edges.push_back(
                        {std::to_string(id), plain(children[c]), {{"label", c == 0 ? "True" : "False"}}});
        }
        return graph;
    }

private:
    std::string fill(bool split, int id) const {
        if (kind_ == DiagramKind::path_marked && !path_ids_.contains(id)) return off_path_fill;
        return split ? split_fill : leaf_fill;
    }

    std::string split_label(int id, const ValueDict& entry) {
        const std::string col = entry.at("col").str();
        const int col_ix = static_cast<int>(entry.at("col_ix").as_double());
        if (model::is_categorical(col_ix, source_.catvar)) return categorical_label(id, entry, col, col_ix);
        const Value type = entry.at("type");
        if (type == Value(1)) return col + " = NA";
        const std::string th = pyfmt::repr(entry.at("th").as_double());
        return col + (type == Value(3) ? " ≤* " : " ≤ ") + th;
    }

    // Categories on both sides over every training row; a child of a split on the same column keeps
    // to what reaches it: a right child drops the categories its parent sent left, a left child keeps
    // only those (on both of its sides), so neither states an empty or unreachable set.
    std::string categorical_label(int id, const ValueDict& entry, const std::string& col, int col_ix) {
        CategorySides sides =
            category_sides(source_.X_train_copy, source_.X_encoded, col_ix, entry.at("th_raw").as_double());
        if (const auto parent = same_column_parent(entry, col_ix)) {
            const auto recorded = used_cat_values_.find(parent->id);
            const std::vector<Value> parent_left =
                recorded != used_cat_values_.end() ? recorded->second : std::vector<Value>{};
            if (parent->children.size() > 1 && parent->children[1] == Value(id)) {
                sides.at_or_below = without(sides.at_or_below, parent_left);
            } else if (!parent->children.empty() && parent->children[0] == Value(id)) {
                sides.at_or_below = within(sides.at_or_below, parent_left);
                sides.above = within(sides.above, parent_left);
            }
        }
        used_cat_values_[id] = sides.at_or_below;
        return categorical_condition(col, sides.at_or_below, sides.above, CategoryText::literal);
    }

    struct Parent {
        int id;
        ValueList children;
    };

    std::optional<Parent> same_column_parent(const ValueDict& entry, int col_ix) const {
        const Value parent = entry_value(entry, "parent");
        if (!parent.is_integer()) return std::nullopt;
        const auto it = source_.summary.find(static_cast<int>(parent.as_integer()));
        if (it == source_.summary.end() || !is_split(it->second)) return std::nullopt;
        if (it->second.at("col_ix") != Value(col_ix)) return std::nullopt;
        return Parent{it->first, entry_value(it->second, "children").is_list() ? it->second.at("children").as_list()
                                                                               : ValueList{}};
    }

    std::string leaf_label(int id, const ValueDict& entry) const {
        const std::string head = "[Node " + std::to_string(id) + "], N: " + plain(entry.at("samples")) +
                                 "\nR²: " + r2_text(entry.at("R2")) + ", RMSE: " + plain(entry.at("RMSE")) + "\n";
        const std::string mean = "Mean(y): " + plain(entry.at("Avg"));
        const double nonzeros = entry.at("Nonzeros").as_double();
        if (nonzeros == 0) return head + mean;
        if (nonzeros <= options_.n_coefs_to_display) return head + equation(id, entry) + "\n" + mean;
        return head + "NonZero Coefs: " + plain(entry.at("Nonzeros")) + "\nTop Feat: " + plain(entry.at("topfeat")) +
               "\nCorr: " + plain(entry.at("topcor")) + "\n" + mean;
    }

    std::string equation(int id, const ValueDict& entry) const {
        const Value betas_orig = entry_value(entry, "betas_orig");
        const std::vector<double> betas = numbers_of(betas_orig.is_list() ? betas_orig : entry.at("betas"));
        const auto node = nodes_.find(id);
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

std::string leaf_equation(const std::vector<double>& betas, const std::vector<int>& nc_ix,
                          const std::vector<std::string>& colnamesX, int rnd) {
    std::string eq = "ŷ =";
    for (std::size_t j = 0; j < betas.size(); ++j) {
        const double coef = pyfmt::round_half_even(betas[j], rnd);
        if (coef == 0.0) continue;
        if (j == 0) {
            eq += " " + pyfmt::repr(coef);
            continue;
        }
        if (j > nc_ix.size())
            throw ValueError("a leaf has " + std::to_string(betas.size() - 1) + " slopes but " +
                             std::to_string(nc_ix.size()) + " non-constant columns");
        const int column = nc_ix[j - 1];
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
    ModelDiagram diagram{.graph = {}, .summary = training::node_info(*state.root, colnamesX)};
    const model::EncodedTrainingData data = model::get_X_encoded(state);
    const Eigen::MatrixXd X_encoded = data.X_encoded.to_matrix();
    diagram.graph = tree_graph({.summary = diagram.summary,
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
    if (root.visited) ids.push_back(root.node_id);
    for (const Node* child : {root.left.get(), root.right.get()})
        if (child) {
            const std::vector<int> below = visited_node_ids(*child);
            ids.insert(ids.end(), below.begin(), below.end());
        }
    return ids;
}

}  // namespace korva_free::reports
