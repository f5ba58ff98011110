/*
 * Routes public prediction calls to the root linear model at depth 0 or to the tree otherwise, and
 * decides which errors reach the caller. Tables are encoded as a batch and evaluated row by row,
 * with failing rows left as NaN, while single rows go through make_prediction or
 * predict_encoded_row with exceptions turned into NaN. Checks on the model and the column count
 * run before those conversions, so their errors are still raised. Clipping to the target range
 * comes last.
 */
#include "prediction/predict.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <variant>

#include "model/encoding.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "prediction/bounds.hpp"
#include "prediction/fitted_state.hpp"
#include "prediction/leaf_evaluation.hpp"
#include "prediction/make_prediction.hpp"
#include "prediction/out_of_range.hpp"
#include "prediction/root_model.hpp"
#include "prediction/row_batch.hpp"

namespace korva_free::prediction {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool is_depth_zero(const KORVASettings& settings) { return settings.max_depth == 0; }

// Both must agree: the caller can switch off the clipping of a model with truncGlobal, but cannot
// switch it on for one without.
bool global_clipping(const KORVASettings& settings, const PredictOptions& options) {
    return options.truncation && settings.truncGlobal;
}

double clip_to_target_range(double value, const KORVAState& state) {
    return clip_value(value, fitted_value(state.YLB_root0, "YLB_root0"), fitted_value(state.YUB_root0, "YUB_root0"));
}

Predictions root_model_result(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& X,
                              const PredictOptions& options) {
    Eigen::VectorXd values = root_model_predictions(settings, state, X, options.truncation, settings.truncGlobal);
    // Exactly one row collapses to a plain double, which is why callers wanting a uniform shape go
    // through as_vector.
    if (values.size() == 1) return {.values = values[0], .OOD_prob_vector = std::nullopt};
    return {.values = std::move(values), .OOD_prob_vector = std::nullopt};
}

// "[0, 3, 7]".
std::string index_list(const std::vector<Eigen::Index>& indices) {
    std::string text = "[";
    for (std::size_t k = 0; k < indices.size(); ++k) text += (k > 0 ? ", " : "") + std::to_string(indices[k]);
    return text + "]";
}

void print_missing_count(const std::vector<Eigen::Index>& missing_rows, Eigen::Index n, bool verbose,
                         std::ostream& out) {
    const auto count = static_cast<double>(missing_rows.size());
    // A table without rows has no missing rows: 0.0% rather than a division by zero.
    const double percentage = n == 0 ? 0.0 : count / static_cast<double>(n) * 100;
    out << "Number of instances with >= 1 missing value: " << missing_rows.size() << " ("
        << pyfmt::format(percentage, ".1f") << "%)\n";
    if (verbose) out << "Indices of such instances:" << index_list(missing_rows) << '\n';
}

// Every row through the tree, in order, with the progress lines, notes and completion line of OOD_info.
Predictions tree_result(const KORVASettings& settings, const KORVAState& state, const RowBatch& rows,
                        const std::vector<Eigen::Index>& missing_rows, std::ostream& out,
                        const PredictOptions& options) {
    const Node& root = start_node(state);
    const Eigen::Index n = rows.values.rows();
    if (options.OOD_info) print_missing_count(missing_rows, n, options.verbose, out);
    // Rows skipped or failed below simply keep this NaN.
    Eigen::VectorXd predictions = Eigen::VectorXd::Constant(n, kNaN);
    std::vector<double> OOD_prob_vector;
    OutOfRangeShare out_of_range;
    // The rules are built once for the whole table, as they depend only on the model and the
    // options.
    const LeafRules rules = leaf_rules(settings, state, options.truncation);
    // A fifth of the rows, rounded up. For n = 12 it is 3, so lines appear at rows 0, 3, 6 and 9
    // as 0, 25, 50 and 75%. For n = 0 it is 0, but the loop that takes the remainder does not run.
    const Eigen::Index quint = (n + 4) / 5;
    Eigen::VectorXd row(rows.values.cols());
    for (Eigen::Index i = 0; i < n; ++i) {
        if (options.OOD_info && i % quint == 0)
            out << static_cast<long long>(static_cast<double>(i) / static_cast<double>(n) * 100)
                << "% complete\n";
        // The progress line comes before this skip, so an unreadable row does not suppress it.
        if (rows.unreadable[static_cast<std::size_t>(i)] != 0) continue;
        // A copy in a reused buffer: evaluation fills it in place, which leaves the batch
        // untouched and gives out_of_range the filled values it compares with the training ranges.
        row = rows.values.row(i).transpose();
        const NoteRequest notes{.obs_ix = i, .out = out};
        const Evaluation evaluation = evaluate_sample(root, row, false, rules, options.OOD_info ? &notes : nullptr);
        if (!evaluation.ok()) continue;
        predictions[i] = evaluation.value;
        // Entries are added only for rows that evaluated, so a position in this vector counts
        // successful rows, not table rows.
        if (options.OOD_info) OOD_prob_vector.push_back(out_of_range(evaluation.node, row));
    }
    // The message reflects the predictions before global clipping, and one NaN anywhere selects
    // the first text.
    if (options.OOD_info)
        out << (predictions.array().isNaN().any()
                          ? "🚨 Predictions *not* successfully completed: nan value(s) returned.\n"
                          : "✅ Predictions successfully completed.\n");
    if (global_clipping(settings, options))
        clip_in_place(predictions, fitted_value(state.YLB_root0, "YLB_root0"),
                      fitted_value(state.YUB_root0, "YUB_root0"));
    return {.values = std::move(predictions), .OOD_prob_vector = std::move(OOD_prob_vector)};
}

// Rows holding a missing cell or the text "nan".
std::vector<Eigen::Index> rows_with_missing(const Table& X) {
    std::vector<Eigen::Index> rows;
    for (std::size_t r = 0; r < X.n_rows(); ++r)
        for (const Column& column : X.columns()) {
            // The text is looked up only in text columns, and get_if gives null for a cell holding
            // something other than a string.
            const std::string* text =
                column.kind() == Column::Kind::Text ? std::get_if<std::string>(&column.cells()[r]) : nullptr;
            if (column.is_missing(r) || (text != nullptr && *text == "nan")) {
                rows.push_back(static_cast<Eigen::Index>(r));
                // One missing cell is enough; going on would list the same row once per missing
                // cell.
                break;
            }
        }
    return rows;
}

std::vector<Eigen::Index> rows_with_missing(const Eigen::MatrixXd& X) {
    std::vector<Eigen::Index> rows;
    for (Eigen::Index r = 0; r < X.rows(); ++r)
        if (X.row(r).array().isNaN().any()) rows.push_back(r);
    return rows;
}

// A row through the tree: NaN when it fails; then the global clipping.
template <class Row>
double row_result(const KORVASettings& settings, const KORVAState& state, const Row& x, bool has_missing,
                  std::ostream& out, const PredictOptions& options) {
    // This warning depends on verbose alone, while the notes printed during evaluation follow
    // OOD_info.
    if (options.verbose && has_missing) out << "Caution: instance with missing value(s).\n";
    double value = kNaN;
    // Only the prediction is guarded. The clipping below stays outside, so an error raised while
    // reading the target's bounds reaches the caller instead of turning into NaN.
    try {
        value = make_prediction(
            settings, state, x, start_node(state), out,
            {.OOD_info = options.OOD_info, .obs_ix = 0, .truncation = options.truncation});
    } catch (const std::exception&) {
        value = kNaN;
    }
    return global_clipping(settings, options) ? clip_to_target_range(value, state) : value;
}

// The cells as fit read its training table (a matrix holds numbers already).
const Eigen::MatrixXd& read_as_fit(const KORVAState&, const Eigen::MatrixXd& X) { return X; }
// Sharing a name with the matrix overload lets table_result treat both inputs alike. The matrix
// version hands back its argument without copying, while this one builds a new table.
Table read_as_fit(const KORVAState& state, const Table& X) { return model::read_as_fit(state, X); }

// Looks only at cells marked missing; the text "nan" is not counted here, unlike in
// rows_with_missing for tables.
bool any_missing(const Series& x) {
    for (std::size_t j = 0; j < x.size(); ++j)
        if (x.values().is_missing(j)) return true;
    return false;
}

// A table or matrix of raw rows: the root linear model at depth 0, else every row through the tree.
template <class Rows>
Predictions table_result(const KORVASettings& settings, const KORVAState& state, const Rows& X, Eigen::Index columns,
                         std::ostream& out, const PredictOptions& options) {
    // The returned node is not needed here. The call comes first so that an unfitted model is
    // reported before its predictor count is compared.
    start_node(state);
    check_feature_count(state, columns);
    // No exception is caught on this branch, so one unusable row fails the whole table, whereas
    // the tree path marks unreadable rows and carries on.
    if (is_depth_zero(settings)) return root_model_result(settings, state, encoded_values(state, X), options);
    const RowBatch rows = encoded_rows(state, X);
    // Which rows miss a value is printed only with the out-of-distribution lines.
    const std::vector<Eigen::Index> missing =
        options.OOD_info ? rows_with_missing(read_as_fit(state, X)) : std::vector<Eigen::Index>{};
    return tree_result(settings, state, rows, missing, out, options);
}

}  // namespace

Eigen::VectorXd as_vector(const Predictions& predictions) {
    if (const double* one = std::get_if<double>(&predictions.values)) return Eigen::VectorXd::Constant(1, *one);
    return std::get<Eigen::VectorXd>(predictions.values);
}

Predictions predict(const KORVASettings& settings, const KORVAState& state, const Table& X, std::ostream& out,
                    const PredictOptions& options) {
    return table_result(settings, state, X, static_cast<Eigen::Index>(X.n_cols()), out, options);
}

Predictions predict(const KORVASettings& settings, const KORVAState& state, const Eigen::MatrixXd& X,
                    std::ostream& out, const PredictOptions& options) {
    return table_result(settings, state, X, X.cols(), out, options);
}

double predict_row(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x,
                   std::ostream& out, const PredictOptions& options) {
    start_node(state);
    check_feature_count(state, x.size());
    // The row becomes a one-row matrix so that the table code can serve it. The result is then a
    // single double, which as_vector wraps and [0] takes out again.
    if (is_depth_zero(settings))
        return as_vector(
            root_model_result(settings, state, encoded_values(state, Eigen::MatrixXd(x.transpose())), options))[0];
    return row_result(settings, state, x, x.array().isNaN().any(), out, options);
}

double predict_row(const KORVASettings& settings, const KORVAState& state, const Series& x, std::ostream& out,
                   const PredictOptions& options) {
    start_node(state);
    check_feature_count(state, static_cast<Eigen::Index>(x.size()));
    if (is_depth_zero(settings)) {
        // Cells are encoded as a single sample first, since the root model takes a numeric matrix.
        const Eigen::VectorXd encoded = model::encode_as_fit(state, x);
        return as_vector(root_model_result(settings, state, Eigen::MatrixXd(encoded.transpose()), options))[0];
    }
    return row_result(settings, state, x, any_missing(x), out, options);
}

double predict_encoded(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_encoded,
                       const PredictOptions& options) {
    const Node& root = start_node(state);
    check_feature_count(state, x_encoded.size());
    if (is_depth_zero(settings))
        return as_vector(root_model_result(settings, state, Eigen::MatrixXd(x_encoded.transpose()), options))[0];
    // Follows the same steps as row_result, but from an encoded row and without a stream: a failed
    // evaluation becomes NaN, then the global clipping applies.
    double value = kNaN;
    try {
        value = predict_encoded_row(settings, state, x_encoded, root, options.truncation);
    } catch (const std::exception&) {
        value = kNaN;
    }
    return global_clipping(settings, options) ? clip_to_target_range(value, state) : value;
}

// Unlike predict_row there is no depth-0 branch, so even a depth-0 model is evaluated through its
// start node. A one-element row can therefore give a different result from the same number passed
// here, also because only the row is clipped to the target's range.
double predict_value(const KORVASettings& settings, const KORVAState& state, double x, std::ostream& out,
                     const PredictOptions& options) {
    start_node(state);
    check_feature_count(state, 1);
    if (options.verbose && std::isnan(x)) out << "Caution: missing value.\n";
    // The checks above stay outside the guard, so an unfitted model or one with several predictors
    // raises, while a failure during evaluation gives NaN.
    try {
        return make_prediction(
            settings, state, x, start_node(state), out,
            {.OOD_info = options.OOD_info, .obs_ix = 0, .truncation = options.truncation});
    } catch (const std::exception&) {
        return kNaN;
    }
}

}  // namespace korva_free::prediction
