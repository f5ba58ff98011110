/*
 * Lists the linear models of selected leaves as text. `leaf_coefficients_text` checks that the
 * model is usable, turns the request into node ids and then walks the terminal nodes, so the tree
 * and not the request sets the order. Each selected leaf yields either its constant or, after
 * missing values are filled and its columns picked, a coefficient summary followed by the encoding
 * tables that summary calls for.
 */
#include "reports/leaf_listing.hpp"

#include "model/imputation.hpp"
#include "model/option_kinds.hpp"
#include "model/predictor_names.hpp"
#include "platform/pyfmt/numpy_round.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "prediction/fitted_state.hpp"
#include "reports/coef_summary.hpp"
#include "reports/encoding_tables.hpp"
#include "reports/model_columns.hpp"
#include "tree/walks.hpp"

#include <korva_free/errors.hpp>

#include <algorithm>

namespace korva_free::reports {
namespace {

// An empty list is accepted and leads to an empty listing. Any text other than "all" falls through
// to the final error.
std::vector<int> selected_ids(const KORVAState& state, const Value& leaves) {
    if (leaves.is_text() && leaves.as_text() == "all") return state.leafIDs;
    if (leaves.is_integer()) return {static_cast<int>(leaves.as_integer())};
    if (leaves.is_list()) {
        std::vector<int> ids;
        for (const Value& id : leaves.as_list()) {
            if (!id.is_integer()) throw ValueError("leaves must be 'all', a node id or a list of node ids");
            ids.push_back(static_cast<int>(id.as_integer()));
        }
        return ids;
    }
    throw ValueError("leaves must be 'all', a node id or a list of node ids");
}

std::string leaf_text(const KORVASettings& settings, const KORVAState& state, const Node& leaf,
                      const ShowLeafCoefficientsOptions& options) {
    std::string out = "\nTerminal Node ID: " + std::to_string(leaf.node_id) + "\n";
    // A leaf without recorded non-constant columns is treated like one where every column is
    // constant, so it needs only its mean and no stored rows.
    const std::vector<int> nc_ix = leaf.nc_ix.value_or(std::vector<int>{});
    if (nc_ix.empty()) {
        out += "All columns have constant values. Fitting just a constant (average response in leaf).\n";
        if (!leaf.ybar) throw ValueError("terminal node " + std::to_string(leaf.node_id) + " has no leaf mean");
        return out + "Predicted constant: " + pyfmt::repr(pyfmt::numpy_round(*leaf.ybar, options.rnd)) + "\n";
    }
    if (!leaf.X_node) throw ValueError("terminal node " + std::to_string(leaf.node_id) + " has no stored rows");
    // Filling works on the full matrix, and only afterwards are the columns picked, because
    // `nc_ix` holds positions among all predictors.
    const Eigen::MatrixXd X_leaf = model::fill_NAs(state, *leaf.X_node);
    const bool destandardized = model::is_scaled(settings);
    if (destandardized) out += "Showing destandardized regression coefficients\n";
    // The summary expects data and coefficients in the same units, so a scaled model must supply
    // `betas_orig`. If the chosen set is absent this throws instead of falling back to the other
    // one.
    const auto& betas = destandardized ? leaf.betas_orig : leaf.betas;
    if (!betas)
        throw ValueError("terminal node " + std::to_string(leaf.node_id) + " has no " +
                         (destandardized ? "betas_orig" : "betas"));
    const CoefSummary summary = make_coef_summary_table(settings, state, nc_ix, columns_of(X_leaf, nc_ix),
                                                        model_names(state), *betas, leaf, options.rnd);
    return out + summary.text +
           encoding_tables_text(state, options.enc_table, summary.num_catvars_in_sum_table, summary.colnamesX_nz);
}

// ValueError naming the requested ids that are no terminal node (split nodes or no node at all).
void check_terminal(const std::vector<int>& ids, const std::vector<const Node*>& leaves) {
    // Each bad id is collected once, in the order requested: asking for {2, 2, 9} when the leaves
    // are 3 and 4 reports 2 and 9.
    std::vector<int> terminal, unknown;
    for (const Node* leaf : leaves) terminal.push_back(leaf->node_id);
    for (const int id : ids)
        if (std::find(terminal.begin(), terminal.end(), id) == terminal.end() &&
            std::find(unknown.begin(), unknown.end(), id) == unknown.end())
            unknown.push_back(id);
    if (!unknown.empty())
        throw ValueError("leaves names no terminal node of this tree: " + Value(unknown).repr() +
                         "; its terminal nodes are " + Value(terminal).repr());
}

}  // namespace

std::string leaf_coefficients_text(const KORVASettings& settings, const KORVAState& state,
                                   const ShowLeafCoefficientsOptions& options) {
    // Must come before the walk below, which starts from the root.
    if (!state.root) throw prediction::not_fitted_error();
    model::check_predictor_names(state);
    const std::vector<int> ids = selected_ids(state, options.leaves);
    const std::vector<const Node*> leaves = tree::terminal_nodes(state.root.get());
    // For "all" the ids come from `leafIDs` rather than the caller, so the check is skipped and an
    // id there that matches no leaf simply prints nothing.
    if (!(options.leaves.is_text() && options.leaves.as_text() == "all")) check_terminal(ids, leaves);
    std::string out;
    // Looping over the leaves rather than the ids removes repeats: a request for {7, 3, 7} prints
    // leaves 3 and 7 once each.
    for (const Node* leaf : leaves)
        if (std::find(ids.begin(), ids.end(), leaf->node_id) != ids.end())
            out += leaf_text(settings, state, *leaf, options);
    return out;
}

}  // namespace korva_free::reports
