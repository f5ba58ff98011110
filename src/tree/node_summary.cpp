/*
 * Flattens a tree into records keyed by node id, then converts those records into dictionaries.
 * The first step walks the tree from the top, rounds the display values and notes each node's
 * parent. The second only changes representation, with absent values becoming an empty Value, so
 * no further rounding happens there. Because the id is the key, ids must be unique within a tree,
 * or a later node would replace an earlier record.
 */
#include "tree/node_summary.hpp"

#include <cmath>

#include "model/shared_routines.hpp"
#include "platform/pyfmt/numpy_round.hpp"

namespace korva_free::tree {
namespace {

std::optional<double> rounded(const std::optional<double>& v, int rnd) {
    return v ? std::optional<double>(pyfmt::numpy_round(*v, rnd)) : std::nullopt;
}

// R2 may be text instead of a number. Text is returned untouched first, since asking the variant
// for a double would throw.
std::optional<NodeR2> rounded_R2(const std::optional<NodeR2>& R2, int rnd) {
    if (!R2 || std::holds_alternative<std::string>(*R2)) return R2;
    return NodeR2(pyfmt::numpy_round(std::get<double>(*R2), rnd));
}

// Copies at full precision, so coefficients and fitted values are not rounded in the summary.
std::optional<std::vector<double>> numbers(const std::optional<Eigen::VectorXd>& v) {
    if (!v) return std::nullopt;
    return std::vector<double>(v->begin(), v->end());
}

// The mean and the coefficients are dereferenced without a check, so a leaf must carry both, as
// build_leaf ensures. The RMSE needs both SSE and row count: SSE 8 over 2 rows gives the root of
// 4, which is 2, and if either is absent the RMSE is too.
LeafSummary leaf_summary(const Node& node, int rnd) {
    const model::SmartRoundOptions places{.decimal_places = rnd};
    return {.R2 = rounded_R2(node.R2, rnd),
            .RMSE = node.SSE && node.n ? std::optional<std::string>(model::smart_round_str(
                                             std::sqrt(*node.SSE / *node.n), places))
                                       : std::nullopt,
            .topfeat = node.topfeat,
            .topcor = rounded(node.topcor, rnd),
            .samples = node.n,
            .row_indices = node.row_indices,
            .Avg = model::smart_round_str(*node.ybar, places),
            .Nonzeros = node.p_true,
            .betas = *numbers(node.betas),
            .betas_orig = numbers(node.betas_orig),
            .Y_hat = numbers(node.Y_hat)};
}

std::optional<int> child_id(const std::unique_ptr<Node>& child) {
    return child ? std::optional<int>(child->node_id) : std::nullopt;
}

SplitSummary split_summary(const Node& node, const std::vector<std::string>& colnamesX, int rnd) {
    // The name count stands in for a missing index, so the range test below fails and the column
    // gets no name. An index past the end also yields no name, yet is still reported in `col_ix`:
    // with 3 names, index 3 does this.
    const auto column = node.feature_index ? static_cast<std::size_t>(*node.feature_index) : colnamesX.size();
    return {.col = column < colnamesX.size() ? std::optional<std::string>(colnamesX[column]) : std::nullopt,
            .col_ix = node.feature_index,
            .th = rounded(node.threshold, rnd),
            .th_raw = node.threshold,
            .type = node.split_type,
            .children = {child_id(node.left), child_id(node.right)}};
}

// Records a node before its children and hands its own id down as their parent. The recursion goes
// as deep as the tree.
void add_records(TreeSummary& summary, const Node& tree, const std::vector<std::string>& colnamesX,
                 const std::optional<int>& parent_id, int rnd) {
    const int current_id = tree.node_id;
    if (is_terminal(tree)) {
        summary[current_id] = {.fields = leaf_summary(tree, rnd), .parent = parent_id, .visit = tree.visited};
        return;
    }
    summary[current_id] = {.fields = split_summary(tree, colnamesX, rnd), .parent = parent_id, .visit = tree.visited};
    // An absent child adds no record; its slot in the split's `children` is simply empty.
    if (tree.left) add_records(summary, *tree.left, colnamesX, current_id, rnd);
    if (tree.right) add_records(summary, *tree.right, colnamesX, current_id, rnd);
}

template <class T>
Value optional_value(const std::optional<T>& v) {
    return v ? Value(*v) : Value();
}

Value R2_value(const std::optional<NodeR2>& R2) {
    if (!R2) return Value();
    if (const auto* text = std::get_if<std::string>(&*R2)) return Value(*text);
    return Value(std::get<double>(*R2));
}

Value row_indices_value(const std::optional<std::vector<Eigen::Index>>& rows) {
    if (!rows) return Value();
    ValueList out;
    out.reserve(rows->size());
    // The cast gives the Value one fixed integer type, whatever type Eigen::Index is on the
    // platform.
    for (const Eigen::Index r : *rows) out.emplace_back(static_cast<long long>(r));
    return Value(std::move(out));
}

// Visit count and parent come from the surrounding record, because they apply to leaves and splits
// alike.
ValueDict leaf_entry(const LeafSummary& leaf, const NodeSummary& record) {
    ValueDict entry;
    entry["R2"] = R2_value(leaf.R2);
    entry["RMSE"] = optional_value(leaf.RMSE);
    entry["topfeat"] = optional_value(leaf.topfeat);
    entry["topcor"] = optional_value(leaf.topcor);
    entry["samples"] = optional_value(leaf.samples);
    entry["row_indices"] = row_indices_value(leaf.row_indices);
    entry["Avg"] = leaf.Avg;
    entry["Nonzeros"] = optional_value(leaf.Nonzeros);
    entry["visit"] = record.visit;
    entry["betas"] = Value(leaf.betas);
    entry["betas_orig"] = optional_value(leaf.betas_orig);
    entry["Y_hat"] = optional_value(leaf.Y_hat);
    entry["parent"] = optional_value(record.parent);
    return entry;
}

ValueDict split_entry(const SplitSummary& split, const NodeSummary& record) {
    ValueDict entry;
    entry["col"] = optional_value(split.col);
    entry["col_ix"] = optional_value(split.col_ix);
    entry["th"] = optional_value(split.th);
    entry["th_raw"] = optional_value(split.th_raw);
    entry["type"] = optional_value(split.type);
    entry["parent"] = optional_value(record.parent);
    // Always two entries, left then right, so a missing child keeps its place as an empty Value.
    entry["children"] = Value(ValueList{optional_value(split.children[0]), optional_value(split.children[1])});
    entry["visit"] = record.visit;
    return entry;
}

}  // namespace

// `parent_id` is stored on the top node only, which lets a subtree be summarised with its link to
// the node above it.
TreeSummary node_summary(const Node& tree, const std::vector<std::string>& colnamesX, std::optional<int> parent_id,
                         int rnd) {
    TreeSummary summary;
    add_records(summary, tree, colnamesX, parent_id, rnd);
    return summary;
}

std::map<int, ValueDict> summary_entries(const TreeSummary& summary) {
    std::map<int, ValueDict> out;
    // A record is either a split or a leaf, so when `split()` is null the leaf can be
    // dereferenced. The ids carry over unchanged as keys.
    for (const auto& [id, record] : summary)
        out[id] = record.split() ? split_entry(*record.split(), record) : leaf_entry(*record.leaf(), record);
    return out;
}

}  // namespace korva_free::tree
