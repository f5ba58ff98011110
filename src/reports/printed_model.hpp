#pragma once
// The printed model (`print_model`): a depth-0 model as a report (its coefficient table, encoding
// tables and fit metrics), a tree as an indented printout in which every split is a question and
// every leaf a one-line summary.
#include <string>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"

namespace korva_free::reports {

// The report when `max_depth` is 0, otherwise the printout from `options.tree` (the root when
// null). AttributeError when there is no tree to print.
std::string model_text(const KORVASettings& settings, const KORVAState& state, const PrintModelOptions& options = {});

// The depth-0 report: "Showing destandardized regression coefficients" unless scaling is "none",
// the root model's coefficient table and encoding tables (or the constant when every column is
// constant), then "--- Terminal node metrics ---" with RMSE, adjusted R², F statistic and p-value.
std::string root_model_text(const KORVASettings& settings, const KORVAState& state, bool enc_table, int rnd);

// The printout of the subtree at `tree`: a leaf's line, or the split's question and its two answers,
// each continued by its subtree printed with the indent doubled.
std::string tree_text(const KORVAState& state, const Node& tree, const std::string& indent, const AutoOr<bool>& coeffs,
                      int rnd);

}  // namespace korva_free::reports
