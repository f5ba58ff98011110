#pragma once
// The prediction of one sample at the node where its descent stops: its missing values filled from
// the imputation statistics, the node's linear model, blending with the node mean when the model's
// F-test is weak (or the mean alone when it has no slope), and clipping to the node's and the
// caller's bounds. Failures come back as a code, not an exception, so that a batch can turn them
// into NaN without unwinding; the single-sample operations raise them.
#include <Eigen/Core>
#include <iosfwd>
#include <limits>
#include <optional>
#include <string>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"

namespace korva_free::prediction {

// What leaf evaluation reads of the model: the fitted state (stat_vals, catvar, non_categ_cols,
// y_LB, y_UB, colnamesX) and the settings in force, which cross-validation may override.
struct LeafRules {
    const KORVAState& state;
    double psi = 1.0;        // blend with the node mean above this F-test p-value
    bool scaled = true;      // scaling is not "none": leaf models work on scaled columns
    bool truncation = true;  // clip to the node's and the caller's bounds
};

LeafRules leaf_rules(const KORVASettings& settings, const KORVAState& state, bool truncation,
                     std::optional<double> psi = std::nullopt);

// A fault of the tree or the state met while one sample was evaluated.
enum class Failure {
    none,
    no_child,                 // a split sent the sample to an absent child
    no_split_column,          // a split column absent or outside the row
    no_leaf_columns,          // a terminal node without nc_ix, or one outside the row
    no_scaler,                // scaling on, but the node has no scaler of the row's width
    coefficient_count,        // betas do not pair with nc_ix
    no_imputation_statistic,  // a missing value with no entry of stat_vals, or a position outside the row
    no_leaf_statistics,       // p_true (or Fpval, when blending is tested) absent
    no_bounds,                // truncation on, but the node has no yLB or yUB
    no_names,                 // a note needs colnamesX entries that do not exist
};

struct Evaluation {
    double value = std::numeric_limits<double>::quiet_NaN();
    const Node* node = nullptr;  // where the descent stopped
    Failure failure = Failure::none;
    bool ok() const { return failure == Failure::none; }
};

// Per-node notes of public prediction: written to `out` when the terminal node's model uses fewer
// columns than the row has.
struct NoteRequest {
    std::optional<Eigen::Index> obs_ix;  // printed as the observation number ("None" when absent)
    std::ostream& out;
};

// A terminal node's value from the value of its linear model: blended with the node mean when the
// model's F-test is weak (the mean alone without a slope), then clipped to the node's and the
// caller's bounds. A failure here does not depend on the sample.
Failure finish_leaf_value(const Node& node, const LeafRules& rules, double& value);

// Descent from `start`, then evaluation at the terminal node. `row` is the caller's scratch copy of
// the encoded sample: filled in place (a zero-dimensional NaN sample, `scalar`, becomes `stat_vals`).
// `notes` null: no notes. A node that stops the descent without being terminal gives NaN.
Evaluation evaluate_sample(const Node& start, Eigen::VectorXd& row, bool scalar, const LeafRules& rules,
                           const NoteRequest* notes = nullptr);

// Throws the error of a failed evaluation: ValueError for a row that does not fit the tree,
// AttributeError for a node or state field that is absent.
[[noreturn]] void raise_failure(const Evaluation& evaluation);

}  // namespace korva_free::prediction
