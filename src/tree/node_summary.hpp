#pragma once
// The per-node summary of a fitted tree (`summary`): one record per node, keyed by node id in
// pre-order. A split record holds the condition and the children, a leaf record the size, fit and
// model; both hold the parent and the visited mark. The diagram reads the records; the model's
// `summary` attribute holds them as entries of named values (`summary_entries`).
#include <Eigen/Core>
#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korva_free/node.hpp"
#include "korva_free/value.hpp"

namespace korva_free::tree {

// Numbers are rounded as the summary rounds them; an absent field is one the node does not carry.
struct SplitSummary {
    std::optional<std::string> col;  // the split column's name (none when the names do not reach it)
    std::optional<int> col_ix;
    std::optional<double> th;  // the threshold, rounded
    std::optional<double> th_raw;
    std::optional<int> type;
    std::array<std::optional<int>, 2> children;  // left, right
};

struct LeafSummary {
    std::optional<NodeR2> R2;             // rounded, or the text of a leaf whose targets do not vary
    std::optional<std::string> RMSE;      // report number text
    std::optional<std::string> topfeat;
    std::optional<double> topcor;         // rounded
    std::optional<int> samples;
    std::optional<std::vector<Eigen::Index>> row_indices;
    std::string Avg;                      // report number text of the mean target
    std::optional<int> Nonzeros;
    std::vector<double> betas;
    std::optional<std::vector<double>> betas_orig;
    std::optional<std::vector<double>> Y_hat;
};

struct NodeSummary {
    std::variant<SplitSummary, LeafSummary> fields;
    std::optional<int> parent;
    bool visit = false;

    const SplitSummary* split() const { return std::get_if<SplitSummary>(&fields); }
    const LeafSummary* leaf() const { return std::get_if<LeafSummary>(&fields); }
};

using TreeSummary = std::map<int, NodeSummary>;

// The records of the subtree at `tree`, whose parent is `parent_id` (none for the root); numbers are
// rounded to `rnd` decimals (RMSE and Avg as report number text). `colnamesX` names the split columns.
TreeSummary node_summary(const Node& tree, const std::vector<std::string>& colnamesX,
                         std::optional<int> parent_id = std::nullopt, int rnd = 2);

// The records as the `summary` attribute holds them: a leaf entry has 13 keys (R2, RMSE, topfeat,
// topcor, samples, row_indices, Avg, Nonzeros, visit, betas, betas_orig, Y_hat, parent), a split entry
// 8 (col, col_ix, th, th_raw, type, parent, children, visit); only a split entry has "col". An absent
// field is None.
std::map<int, ValueDict> summary_entries(const TreeSummary& summary);

}  // namespace korva_free::tree
