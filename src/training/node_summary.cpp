/*
 * Flattens a linked tree into a map from node id to a dictionary of plain values. The walk enters
 * a node before its children and hands its id down, so a child's entry can name its parent
 * although the caller supplies only the parent of the starting node. Terminal nodes and split
 * nodes get entries with different keys, and absent figures become empty values rather than
 * missing keys. The tree is only read.
 */
#include "training/node_summary.hpp"

#include <cmath>

#include "model/shared_routines.hpp"
#include "platform/pyfmt/numpy_round.hpp"

namespace korva_free::training {
namespace {

// An absent optional becomes an empty Value, so the key that receives it is present in the entry
// whether or not the figure was computed.
template <class T>
Value optional_value(const std::optional<T>& v) {
    return v ? Value(*v) : Value();
}

Value vector_value(const std::optional<Eigen::VectorXd>& v) {
    if (!v) return Value();
    return Value(std::vector<double>(v->begin(), v->end()));
}

Value rounded(const std::optional<double>& v, int rnd) {
    return v ? Value(pyfmt::numpy_round(*v, rnd)) : Value();
}

// A node's R2 holds either text or a number. Text passes through as it is, and only a number is
// rounded.
Value R2_value(const std::optional<NodeR2>& R2, int rnd) {
    if (!R2) return Value();
    if (const auto* text = std::get_if<std::string>(&*R2)) return Value(*text);
    return Value(pyfmt::numpy_round(std::get<double>(*R2), rnd));
}

Value row_indices_value(const std::optional<std::vector<Eigen::Index>>& rows) {
    if (!rows) return Value();
    ValueList out;
    out.reserve(rows->size());
    for (const Eigen::Index r : *rows) out.emplace_back(static_cast<long long>(r));
    return Value(std::move(out));
}

Value parent_value(const std::optional<int>& parent_id) { return optional_value(parent_id); }

// `ybar` is read without a test, so a terminal node must have it set, while the other optional
// figures may be absent. RMSE is the root of SSE / n: an SSE of 8 over 2 rows gives 2. It needs
// both figures and is empty if either is absent.
ValueDict leaf_entry(const Node& node, const std::optional<int>& parent_id, int rnd) {
    const model::SmartRoundOptions places{.decimal_places = rnd};
    ValueDict entry;
    entry["R2"] = R2_value(node.R2, rnd);
    entry["RMSE"] = node.SSE && node.n ? Value(model::smart_round_str(std::sqrt(*node.SSE / *node.n), places)) : Value();
    entry["topfeat"] = optional_value(node.topfeat);
    entry["topcor"] = rounded(node.topcor, rnd);
    entry["samples"] = optional_value(node.n);
    entry["row_indices"] = row_indices_value(node.row_indices);
    entry["Avg"] = model::smart_round_str(*node.ybar, places);
    entry["Nonzeros"] = optional_value(node.p_true);
    entry["visit"] = node.visited;
    entry["betas"] = vector_value(node.betas);
    entry["betas_orig"] = vector_value(node.betas_orig);
    entry["Y_hat"] = vector_value(node.Y_hat);
    entry["parent"] = parent_value(parent_id);
    return entry;
}

Value child_id(const std::unique_ptr<Node>& child) { return child ? Value(child->node_id) : Value(); }

ValueDict split_entry(const Node& node, const std::vector<std::string>& colnamesX,
                      const std::optional<int>& parent_id, int rnd) {
    ValueDict entry;
    // A node without a feature index takes the position one past the last name, so the single
    // range test below covers both an absent and an out-of-range index. With 3 names an absent
    // index becomes 3, 3 < 3 fails, and "col" is empty.
    const auto column = node.feature_index ? static_cast<std::size_t>(*node.feature_index) : colnamesX.size();
    entry["col"] = column < colnamesX.size() ? Value(colnamesX[column]) : Value();
    entry["col_ix"] = optional_value(node.feature_index);
    // The threshold is kept twice: 0.126 with `rnd` 2 is stored as 0.13 here and unrounded under
    // "th_raw".
    entry["th"] = rounded(node.threshold, rnd);
    entry["th_raw"] = optional_value(node.threshold);
    entry["type"] = optional_value(node.split_type);
    entry["parent"] = parent_value(parent_id);
    // The list has two places, left then right; a missing child leaves an empty value in its
    // place, so position still tells the side.
    entry["children"] = Value(ValueList{child_id(node.left), child_id(node.right)});
    entry["visit"] = node.visited;
    return entry;
}

// Entries are stored by node id, so ids must be unique within the tree: a repeated id would
// overwrite the earlier entry.
void add_entries(std::map<int, ValueDict>& summary, const Node& tree, const std::vector<std::string>& colnamesX,
                 const std::optional<int>& parent_id, int rnd) {
    const int current_id = tree.node_id;
    if (is_terminal(tree)) {
        summary[current_id] = leaf_entry(tree, parent_id, rnd);
        return;
    }
    summary[current_id] = split_entry(tree, colnamesX, parent_id, rnd);
    if (tree.left) add_entries(summary, *tree.left, colnamesX, current_id, rnd);
    if (tree.right) add_entries(summary, *tree.right, colnamesX, current_id, rnd);
}

}  // namespace

std::map<int, ValueDict> node_info(const Node& tree, const std::vector<std::string>& colnamesX,
                                   std::optional<int> parent_id, int rnd) {
    std::map<int, ValueDict> summary;
    add_entries(summary, tree, colnamesX, parent_id, rnd);
    return summary;
}

}  // namespace korva_free::training
