/*
 * Evaluates one sample: descend the tree, fill missing values, apply the terminal node's linear
 * model, blend with the node mean, then clip. Each step returns a Failure code, and the first one
 * that is not none ends the evaluation with NaN and the node concerned. The row is a scratch
 * buffer shared by the steps, so filling it changes what the linear model reads. raise_failure()
 * turns a stored code into an exception for callers that want one.
 */
#include "prediction/leaf_evaluation.hpp"

#include <cmath>
#include <limits>
#include <ostream>

#include "korva_free/errors.hpp"
#include "model/option_kinds.hpp"
#include "prediction/bounds.hpp"
#include "prediction/descent.hpp"
#include "prediction/linear_value.hpp"

namespace korva_free::prediction {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Positions are signed, so a negative one is caught here before it is used as an index.
bool inside(Eigen::Index position, Eigen::Index size) { return position >= 0 && position < size; }

// Missing values of the imputed positions take their statistic: the positions of non_categ_cols
// (entry k of stat_vals for the k-th) with categorical predictors, every position j otherwise.
Failure impute_at_leaf(Eigen::VectorXd& row, bool scalar, const KORVAState& state) {
    // Without statistics, missing values stay NaN in the row and no failure is reported.
    if (!state.stat_vals) return Failure::none;
    const Eigen::VectorXd& stats = *state.stat_vals;
    // The whole statistics vector replaces the sample, so the row may change length here; the
    // later width checks see the new length.
    if (scalar) {
        if (std::isnan(row[0])) row = stats;
        return Failure::none;
    }
    if (state.catvar) {
        // Every position is checked before anything is filled, so one outside the row fails even
        // when the sample has no missing value.
        for (const int position : state.non_categ_cols)
            if (!inside(position, row.size())) return Failure::no_imputation_statistic;
        // The statistic is looked up by k, not by column: with non_categ_cols {0, 3}, a NaN in
        // column 3 takes stats[1].
        for (std::size_t k = 0; k < state.non_categ_cols.size(); ++k) {
            double& value = row[state.non_categ_cols[k]];
            if (!std::isnan(value)) continue;
            if (!inside(static_cast<Eigen::Index>(k), stats.size())) return Failure::no_imputation_statistic;
            value = stats[static_cast<Eigen::Index>(k)];
        }
        return Failure::none;
    }
    // A short statistics vector matters only when a missing value lies beyond its end.
    for (Eigen::Index j = 0; j < row.size(); ++j) {
        if (!std::isnan(row[j])) continue;
        if (!inside(j, stats.size())) return Failure::no_imputation_statistic;
        row[j] = stats[j];
    }
    return Failure::none;
}

// "['x0' 'x3']": the names of the used columns, quoted, separated by single blanks.
std::string bracketed_names(const std::vector<std::string>& names, const std::vector<int>& columns) {
    std::string text = "[";
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (k > 0) text += ' ';
        text += "'" + names[static_cast<std::size_t>(columns[k])] + "'";
    }
    return text + "]";
}

// All names are checked before the first character is written, so a failure leaves no partial note
// in the stream.
Failure print_note(const std::vector<int>& columns, const KORVAState& state, const NoteRequest& notes) {
    if (!state.colnamesX) return Failure::no_names;
    for (const int c : columns)
        if (!inside(c, static_cast<Eigen::Index>(state.colnamesX->size()))) return Failure::no_names;
    const std::string obs = notes.obs_ix ? std::to_string(*notes.obs_ix) : "None";
    const std::string names = bracketed_names(*state.colnamesX, columns);
    const bool several = columns.size() > 1;
    notes.out << (several ? "ℹ️ Note: only features " : "ℹ️ Note: only feature ") << names << " for obs. "
              << obs << (several ? " were" : " was") << " non-constant (therefore used) in training terminal node.\n"
              << '\n';
    return Failure::none;
}

// The node's linear model on the filled row. Its slopes follow nc_ix one to one; a node that keeps one
// slope per predictor column (the root model of a depth-0 fit) is read at the nc_ix positions.
Failure leaf_linear_value(const Node& node, const Eigen::VectorXd& row, bool scaled, double& value) {
    const std::vector<int>& columns = *node.nc_ix;
    const Eigen::VectorXd& betas = *node.betas;
    for (const int c : columns)
        if (!inside(c, row.size())) return Failure::no_leaf_columns;
    const Scaler* scaler = nullptr;
    if (scaled) {
        // The scaler must cover the full row width, not just the columns the node uses.
        if (!node.scaler || node.scaler->n_features() != row.size()) return Failure::no_scaler;
        scaler = &*node.scaler;
    }
    const auto value_at = [&](Eigen::Index c) { return row[c]; };
    const auto used = static_cast<Eigen::Index>(columns.size());
    // betas[0] is the intercept, and the length tells the layout. With columns {1, 4} in a row of
    // 6, three betas pair as betas[1] and betas[2], while seven are read at betas[2] and betas[5].
    // When all columns are used both lengths agree and the nc_ix order wins.
    if (betas.size() == used + 1) {
        value = linear_value(
            betas[0], columns, value_at, [&](std::size_t k, Eigen::Index) { return betas[k + 1]; }, scaler);
    } else if (betas.size() == row.size() + 1) {
        value = linear_value(
            betas[0], columns, value_at, [&](std::size_t, Eigen::Index c) { return betas[c + 1]; }, scaler);
    } else {
        return Failure::coefficient_count;
    }
    return Failure::none;
}

// Blending: the node mean weighs Fpval when the model's F-test is weak; a model without a slope
// predicts the mean.
Failure blend_with_mean(const Node& node, double psi, double& value) {
    if (!node.p_true) return Failure::no_leaf_statistics;
    if (*node.p_true > 0) {
        if (!node.Fpval) return Failure::no_leaf_statistics;
        const double Fpval = *node.Fpval;
        // With a mean of 10, a model value of 20, Fpval 0.3 and psi 0.1, the result is 10 * 0.3 +
        // 20 * 0.7 = 17. At Fpval equal to psi the model value is kept.
        if (Fpval > psi) value = *node.ybar * Fpval + value * (1 - Fpval);
    } else if (*node.p_true == 0) {
        value = *node.ybar;
    }
    return Failure::none;
}

// Keeps the node beside the code so that raise_failure() can name it in its message.
Evaluation failed(const Node& node, Failure failure) { return {.value = kNaN, .node = &node, .failure = failure}; }

// The steps after the descent, at a terminal node.
Evaluation evaluate_terminal(const Node& node, Eigen::VectorXd& row, bool scalar, const LeafRules& rules,
                             const NoteRequest* notes) {
    // Filling happens only now, after the descent, because the missing values themselves had to
    // choose the branches.
    if (const Failure f = impute_at_leaf(row, scalar, rules.state); f != Failure::none) return failed(node, f);
    if (!node.nc_ix) return failed(node, Failure::no_leaf_columns);
    if (node.betas->size() == 0) return failed(node, Failure::coefficient_count);
    const std::vector<int>& columns = *node.nc_ix;
    // The intercept is the whole model value when the node uses no columns; the scaler and the
    // note are then not needed.
    double value = (*node.betas)[0];
    if (!columns.empty()) {
        // The note is written before the linear model runs, so it can appear even for a sample
        // whose evaluation then fails.
        if (notes != nullptr && static_cast<Eigen::Index>(columns.size()) < row.size())
            if (const Failure f = print_note(columns, rules.state, *notes); f != Failure::none) return failed(node, f);
        if (const Failure f = leaf_linear_value(node, row, rules.scaled, value); f != Failure::none)
            return failed(node, f);
    }
    if (const Failure f = finish_leaf_value(node, rules, value); f != Failure::none) return failed(node, f);
    return {.value = value, .node = &node, .failure = Failure::none};
}

}  // namespace

// Blending comes first so that the clip also bounds the blended value or the bare mean. On a
// no_bounds failure, value may already hold the blended result, so callers should discard it.
Failure finish_leaf_value(const Node& node, const LeafRules& rules, double& value) {
    if (const Failure f = blend_with_mean(node, rules.psi, value); f != Failure::none) return f;
    if (rules.truncation) {
        if (!node.yLB || !node.yUB) return Failure::no_bounds;
        value = clip_at_node(value, *node.yLB, rules.state.y_LB, *node.yUB, rules.state.y_UB);
    }
    return Failure::none;
}

LeafRules leaf_rules(const KORVASettings& settings, const KORVAState& state, bool truncation,
                     std::optional<double> psi) {
    // The result holds a reference to state, which must outlive it.
    return {.state = state,
            .psi = psi.value_or(settings.psi.as_double()),
            .scaled = model::is_scaled(settings),
            .truncation = truncation};
}

Evaluation evaluate_sample(const Node& start, Eigen::VectorXd& row, bool scalar, const LeafRules& rules,
                           const NoteRequest* notes) {
    const Descent descent = descend(start, row.data(), row.size(), scalar);
    switch (descent.stop) {
        case DescentStop::terminal:
            return evaluate_terminal(*descent.node, row, scalar, rules, notes);
        case DescentStop::no_threshold:
        case DescentStop::unknown_split_type:
            // Failure::none makes ok() true although the value is NaN: such a node yields no
            // prediction but is not an error, so callers cannot use ok() to rule out NaN.
            return {.value = kNaN, .node = descent.node, .failure = Failure::none};
        case DescentStop::no_child:
            return failed(*descent.node, Failure::no_child);
        case DescentStop::no_split_column:
            return failed(*descent.node, Failure::no_split_column);
    }
    // Reached only if stop holds none of the listed values; it gives every path a result.
    return failed(*descent.node, Failure::no_child);
}

void raise_failure(const Evaluation& evaluation) {
    // An evaluation without a node is reported as node 0.
    const std::string node = "node " + std::to_string(evaluation.node != nullptr ? evaluation.node->node_id : 0);
    switch (evaluation.failure) {
        case Failure::none:
            break;
        case Failure::no_child:
            throw AttributeError(node + " sends the sample to a child it does not have");
        case Failure::no_split_column:
            throw ValueError(node + " splits on a column that the sample does not have");
        case Failure::no_leaf_columns:
            throw ValueError(node + " has no non-constant columns that fit the sample (nc_ix)");
        case Failure::no_scaler:
            throw AttributeError(node + " has no scaler for the sample's columns although scaling is on");
        case Failure::coefficient_count:
            throw ValueError(node + ": betas do not pair with its non-constant columns (nc_ix)");
        case Failure::no_imputation_statistic:
            throw ValueError("stat_vals has no imputation statistic for a missing value of the sample");
        case Failure::no_leaf_statistics:
            throw AttributeError(node + " has no p_true or Fpval");
        case Failure::no_bounds:
            throw AttributeError(node + " has no prediction bounds (yLB, yUB)");
        case Failure::no_names:
            throw AttributeError("colnamesX does not name the columns of " + node);
    }
    // Failure::none breaks out of the switch to this throw, which keeps the [[noreturn]] promise:
    // returning from such a function is undefined behaviour.
    throw RuntimeError("raise_failure called on a successful evaluation");
}

}  // namespace korva_free::prediction
