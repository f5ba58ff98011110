/*
 * Grows the final tree, announces it, scores its fit and records what reports need.
 * grow_final_tree returns the root without storing it, while record_fitted_tree reads state.root,
 * so the root must be placed in the state between the two calls. The recording step derives the
 * summary, counts, depth and training table from that one tree, which keeps them consistent.
 */
#include "training/final_tree.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "model/option_kinds.hpp"
#include "model/shared_routines.hpp"
#include "platform/stats/descriptive.hpp"
#include "tree/node_summary.hpp"
#include "tree/growth.hpp"
#include "tree/growth_settings.hpp"
#include "tree/walks.hpp"

namespace korva_free::training {
namespace {

// Counts every entry of the vector; an absent vector counts as 0.
int nonzero_count(const std::optional<Eigen::VectorXd>& betas) {
    return betas ? static_cast<int>((betas->array() != 0.0).count()) : 0;
}

}  // namespace

std::string final_tree_notice(const KORVASettings& settings, bool default_depth) {
    if (settings.verboseCV <= 0) return "";
    // max_depth is read only for a requested depth, so it may be unset when the default applies
    // but must be set otherwise.
    const std::string depth = default_depth ? "" : std::to_string(*settings.max_depth);
    switch (model::leaf_estimator_of(settings.model_in_leaves)) {
        case model::LeafEstimator::sarvo:
            return default_depth ? "Proceeding to train a Sarvo™ Tree with default max depth of 2.\n"
                                 : "Proceeding to train a Sarvo™ Tree with requested max depth of " + depth + ".\n";
        case model::LeafEstimator::adaptive_net: break;
    }
    return default_depth ? "Proceeding to train an AdaptiveNet Tree with default max depth of 2.\n"
                         : "Proceeding to train an Adaptive Net Tree with requested max depth of " + depth + ".\n";
}

std::unique_ptr<Node> grow_final_tree(const KORVASettings& settings, KORVAState& state, const Eigen::MatrixXd& dataset,
                                      tree::SortedIndex sorted_rows, std::ostream& out) {
    // Moved into the state first because the growth step below refers to the state's copy; the
    // argument is spent afterwards.
    state.sorted_ix_dict = std::move(sorted_rows);
    const tree::GrowthSettings growth = tree::growth_settings(settings, state);
    return tree::build_tree(growth, {.dataset = dataset,
                                     .rows = state.row_indices,
                                     .reference = dataset,
                                     .sorted = state.sorted_ix_dict,
                                     .in_cv = false,
                                     .depth = 0},
                            out)
        .root;
}

double in_sample_R2(const Eigen::VectorXd& Y, const Eigen::VectorXd& y_hat) {
    // Sums of squares of a target far from unit spread would under- or overflow; the ratio does not
    // change when both are scaled by a power of two.
    if (const int e = model::spread_exponent(Y); e != 0)
        return in_sample_R2(Y * std::ldexp(1.0, e), y_hat * std::ldexp(1.0, e));
    // Population variance times the count is the total sum of squares: for 1, 2, 3 it is 2/3 × 3 =
    // 2. Fitted values 1, 2, 2 leave an error of 1, so R² is 0.5.
    const double SST = stats::nanvar(Y, 0) * static_cast<double>(Y.size());
    return 1 - model::SSE(Y, y_hat) / SST;
}

Table training_table(const Node& root, const TrainingData& data, const std::optional<std::string>& nameY) {
    const auto n = static_cast<std::size_t>(data.n);
    // A row that belongs to no leaf keeps node id 0 and fitted value 0.
    std::vector<std::int64_t> node_ids(n, 0);
    Eigen::VectorXd fitted = Eigen::VectorXd::Zero(data.n);
    for (const Node* leaf : tree::terminal_nodes(&root)) {
        const std::vector<Eigen::Index>& rows = *leaf->row_indices;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            node_ids[static_cast<std::size_t>(rows[k])] = leaf->node_id;
            // Y_hat runs parallel to the leaf's row list: with rows 4, 7 and fitted values 1.5,
            // 2.0, row 7 of the table gets 2.0.
            fitted[rows[k]] = (*leaf->Y_hat)[static_cast<Eigen::Index>(k)];
        }
    }
    std::vector<Column> columns{Column::integer("Node_ID", std::move(node_ids))};
    for (const Column& column : data.X.columns()) columns.push_back(column);
    // A copy, so renaming leaves the training data untouched.
    Column target = data.Y_series.values();
    target.rename(nameY.value_or("y"));
    columns.push_back(std::move(target));
    // Target and fitted values must stay the last two columns, in this order: the depth-0 report
    // finds the target as the second-to-last.
    columns.push_back(Column::real(nameY ? *nameY + "_hat" : "y_hat", fitted));
    return Table(std::move(columns));
}

// Needs state.root and state.colnamesX to be set, as both are dereferenced without a check.
void record_fitted_tree(KORVAState& state, const TrainingData& data) {
    const Node& root = *state.root;
    state.summary = tree::summary_entries(tree::node_summary(root, *state.colnamesX));
    state.num_nodes = static_cast<int>(state.summary.size());
    // Reset before summing, so recording a second tree does not add to the first one's total.
    state.num_coefs_total = 0;
    for (const Node* leaf : tree::terminal_nodes(&root)) state.num_coefs_total += nonzero_count(leaf->betas);
    state.leafIDs = tree::get_leaf_ids(&root);
    state.num_leaves = static_cast<int>(state.leafIDs.size());
    state.tree_depth = tree::get_tree_depth(root);
    state.df_Leaf_X_train_original_Y_Yhat = training_table(root, data, state.nameY);
}

}  // namespace korva_free::training
