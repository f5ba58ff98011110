/*
 * Builds the inputs of a tree diagram without training a model. Small specs with defaults become
 * summary entries, bare nodes are linked into a tree, and one struct owns both together with the
 * column names and training matrices. The two halves are tied by node id: the key of a summary
 * entry, the ids in its children and parent fields, and node_id in the tree have to agree. A test
 * fills the struct itself or takes the ready depth-1 tree, then calls source() to get the argument
 * for the drawing code.
 */
#pragma once
// Hand-built per-node summaries, with the fields and kinds of values the training driver writes, and
// the training predictors a diagram reads, for the tree-diagram tests.
#include <Eigen/Core>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korva_free/node.hpp"
#include "korva_free/table.hpp"
#include "korva_free/value.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "reports/tree_diagram.hpp"
#include "tree/node_summary.hpp"

namespace korva_test {

// Holds what a test varies in a split entry. Tests fill it with designated initializers, so fields
// have to be named in declaration order and the omitted ones keep these defaults.
struct SplitSpec {
    std::string col;
    int col_ix = 0;
    double th_raw = 0.0;
    int type = 2;
    std::optional<int> parent{};
    std::vector<int> children{};
    bool visit = false;
};

inline korva_free::tree::NodeSummary split_entry(const SplitSpec& s) {
    // Turns a list of up to two ids into the fixed left and right pair: {2, 3} gives both, {2}
    // leaves the right one unset, and an empty list leaves both unset.
    auto child = [&](std::size_t c) { return c < s.children.size() ? std::optional<int>(s.children[c]) : std::nullopt; };
    // The displayed threshold is derived from the raw one, so the two cannot disagree: 3.14159 is
    // stored as th_raw and 3.14 as th.
    return {.fields = korva_free::tree::SplitSummary{.col = s.col,
                                                     .col_ix = s.col_ix,
                                                     .th = korva_free::pyfmt::round_half_even(s.th_raw, 2),
                                                     .th_raw = s.th_raw,
                                                     .type = s.type,
                                                     .children = {child(0), child(1)}},
            .parent = s.parent,
            .visit = s.visit};
}

// The defaults describe a leaf that predicts a constant: one coefficient, no nonzero slopes, and
// an average text that matches the coefficient. RMSE and Avg are texts already formatted by the
// caller; nothing here computes them from the numbers.
struct LeafEntrySpec {
    int samples = 10;
    korva_free::NodeR2 R2 = 0.5;
    std::string RMSE = "1.20";
    std::string topfeat = "x1";
    double topcor = 0.85;
    std::string Avg = "3.40";
    int Nonzeros = 0;
    std::vector<double> betas{3.4};
    // Unset unless a test supplies it. When given, it follows the order of betas, intercept first.
    std::optional<std::vector<double>> betas_orig{};
    std::optional<int> parent{};
    bool visit = false;
};

// Copies the spec into an entry with empty row_indices and Y_hat, so samples is just a stated
// number: an entry can claim 40 samples while listing no rows.
inline korva_free::tree::NodeSummary leaf_entry(const LeafEntrySpec& s) {
    return {.fields = korva_free::tree::LeafSummary{.R2 = s.R2,
                                                    .RMSE = s.RMSE,
                                                    .topfeat = s.topfeat,
                                                    .topcor = s.topcor,
                                                    .samples = s.samples,
                                                    .row_indices = std::vector<Eigen::Index>{},
                                                    .Avg = s.Avg,
                                                    .Nonzeros = s.Nonzeros,
                                                    .betas = s.betas,
                                                    .betas_orig = s.betas_orig,
                                                    .Y_hat = std::vector<double>{}},
            .parent = s.parent,
            .visit = s.visit};
}

// Takes ownership of both subtrees, which lets a whole tree be written as one nested expression
// from the leaves up. Split type, feature and threshold are not set on the node; in these fixtures
// they live in the summary entry.
inline std::unique_ptr<korva_free::Node> tree_node(int id, std::vector<int> nc_ix = {},
                                                   std::unique_ptr<korva_free::Node> left = nullptr,
                                                   std::unique_ptr<korva_free::Node> right = nullptr) {
    auto node = std::make_unique<korva_free::Node>();
    node->node_id = id;
    node->nc_ix = std::move(nc_ix);
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
}

// Everything a diagram is drawn from, owned in one place.
struct DiagramInputs {
    korva_free::tree::TreeSummary summary;
    std::unique_ptr<korva_free::Node> root;
    std::vector<std::string> colnamesX{"x1", "x2", "x3"};
    std::optional<std::vector<int>> catvar{};
    // One row of zeros, enough to give the matrix its shape. Its three columns have to keep
    // matching colnamesX and X_train_copy if a test changes the predictors.
    Eigen::MatrixXd X_encoded = Eigen::MatrixXd::Zero(1, 3);
    korva_free::Table X_train_copy = korva_free::Table::from_matrix(Eigen::MatrixXd::Zero(1, 3), {"x1", "x2", "x3"});
    korva_free::model::LeafEstimator model_in_leaves = korva_free::model::LeafEstimator::sarvo;

    // The root is handed over as a plain pointer while this struct keeps ownership, so the
    // DiagramInputs has to outlive the returned source.
    korva_free::reports::DiagramSource source() const {
        return {.summary = summary,
                .root = root.get(),
                .colnamesX = colnamesX,
                .catvar = catvar,
                .X_encoded = X_encoded,
                .X_train_copy = X_train_copy,
                .model_in_leaves = model_in_leaves};
    }
};

// The hand-built depth-1 tree: x1 ≤ 3.14 (split type 2 at 3.14159), a leaf with the equation
// ŷ = 2.0 + -1.3×x3 (x2 is constant in it, the 0.04 slope rounds away) and a leaf whose targets do
// not vary.
inline DiagramInputs depth1_tree() {
    DiagramInputs in;
    // Leaf 2 lists columns 0 and 2, so its coefficients read intercept, x1, x3, and x2 has none.
    // Leaf 3 has no varying column at all.
    in.root = tree_node(1, {}, tree_node(2, {0, 2}), tree_node(3, {}));
    in.summary[1] = split_entry({.col = "x1", .col_ix = 0, .th_raw = 3.14159, .type = 2, .children = {2, 3}});
    // The two coefficient lists differ on purpose of the equation: at one decimal betas_orig gives
    // 2.0, 0.0 and -1.3, whereas betas would start with 3.4, so a drawing made from the wrong list
    // shows.
    in.summary[2] = leaf_entry({.samples = 40,
                                .R2 = 0.5,
                                .RMSE = "1.20",
                                .topfeat = "x3",
                                .topcor = -0.91,
                                .Avg = "3.40",
                                .Nonzeros = 2,
                                .betas = {3.4, 0.1, -2.0},
                                .betas_orig = std::vector<double>{2.0, 0.04, -1.26},
                                .parent = 1});
    // The unavailable R2 is the text "-" instead of a number, which NodeR2 allows.
    in.summary[3] = leaf_entry({.samples = 60, .R2 = "-", .RMSE = "0", .Avg = "7.00", .parent = 1});
    return in;
}

}  // namespace korva_test
