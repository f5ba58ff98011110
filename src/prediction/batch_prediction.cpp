/*
 * Turns a matrix or table of encoded rows into one prediction per row. Both entry points first
 * check that there is a tree to start from and that the width matches training, then hand numeric
 * values to one shared routine. That routine evaluates either the root linear model, at depth 0,
 * or the tree row by row, and applies the global clipping last. Table input on the tree path also
 * carries a flag per row that forces NaN.
 */
#include "prediction/batch_prediction.hpp"

#include <limits>

#include "platform/table/numeric_coercion.hpp"
#include "prediction/bounds.hpp"
#include "prediction/fitted_state.hpp"
#include "prediction/leaf_evaluation.hpp"
#include "prediction/root_model.hpp"
#include "prediction/row_batch.hpp"

namespace korva_free::prediction {

namespace {

// Every row walked from `root` and evaluated at its terminal node, through one scratch row.
Eigen::VectorXd tree_predictions(const Node& root, const Eigen::MatrixXd& X, const LeafRules& rules) {
    Eigen::VectorXd predictions(X.rows());
    Eigen::VectorXd row(X.cols());
    for (Eigen::Index i = 0; i < X.rows(); ++i) {
        // Copied afresh for each row because evaluate_sample fills missing values in place; X
        // itself stays untouched.
        row = X.row(i).transpose();
        const Evaluation evaluation = evaluate_sample(root, row, false, rules);
        predictions[i] = evaluation.ok() ? evaluation.value : std::numeric_limits<double>::quiet_NaN();
    }
    return predictions;
}

bool is_depth_zero(const KORVASettings& settings) { return settings.max_depth == 0; }

// With global truncation, the final range is the training target's, narrowed by the caller's bounds.
void clip_to_target_range(Eigen::VectorXd& predictions, const KORVAState& state) {
    const TargetRange range = target_range(state);
    clip_in_place(predictions, range.lower, range.upper);
}

Eigen::VectorXd batch_predictions(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& X,
                                  const std::vector<char>* unreadable, const BatchOptions& options) {
    const Node& root = start_node(state, options.root);
    // An explicit false in the options overrides a true setting; only an absent option falls back
    // to the model.
    const bool truncGlobal = options.truncGlobal.value_or(settings.truncGlobal);
    Eigen::VectorXd predictions;
    if (is_depth_zero(settings)) {
        predictions = root_model_predictions(settings, state, X, options.truncation, truncGlobal);
    } else {
        predictions = tree_predictions(root, X, leaf_rules(settings, state, options.truncation, options.psi));
        // The flags are applied after evaluation, so whatever value the tree gave a flagged row is
        // discarded.
        if (unreadable != nullptr)
            for (Eigen::Index i = 0; i < predictions.size(); ++i)
                if ((*unreadable)[static_cast<std::size_t>(i)] != 0)
                    predictions[i] = std::numeric_limits<double>::quiet_NaN();
    }
    // NaN rows pass through this clip unchanged. It needs both switches on, so turning truncation
    // off also disables the global range.
    if (options.truncation && truncGlobal) clip_to_target_range(predictions, state);
    return predictions;
}

}  // namespace

Eigen::VectorXd predict_encoded_rows(const KORVASettings& settings, const KORVAState& state,
                                     const Eigen::MatrixXd& X_encoded, const BatchOptions& options) {
    // Called only for its exception: an unfitted model is reported as such before its training
    // width is compared.
    start_node(state, options.root);
    check_feature_count(state, X_encoded.cols());
    return batch_predictions(settings, state, X_encoded, nullptr, options);
}

Eigen::VectorXd predict_encoded_rows(const KORVASettings& settings, const KORVAState& state, const Table& X_encoded,
                                     const BatchOptions& options) {
    // Both checks run before any cell is converted, so a table of the wrong width is rejected for
    // its width and not for its contents.
    start_node(state, options.root);
    check_feature_count(state, static_cast<Eigen::Index>(X_encoded.n_cols()));
    // The root linear model lets an unreadable cell reach the caller; the tree predicts NaN for its row.
    if (is_depth_zero(settings))
        return batch_predictions(settings, state, table::table_numbers(X_encoded, table::Coercion::strict), nullptr,
                                 options);
    const RowBatch rows = numeric_rows(X_encoded);
    return batch_predictions(settings, state, rows.values, &rows.unreadable, options);
}

}  // namespace korva_free::prediction
