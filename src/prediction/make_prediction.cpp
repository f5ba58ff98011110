/*
 * Predicts a single sample or finds the node where its walk stops. The raw-sample overloads check
 * the predictor count, encode the sample in the way its type needs, and meet in one evaluator that
 * turns a failed evaluation into an exception. The lookup functions share the checks and the
 * encoding but stop after the descent, returning a reference to a node of the model's own tree.
 */
#include "prediction/make_prediction.hpp"

#include <optional>

#include "model/encoding.hpp"
#include "prediction/descent.hpp"
#include "prediction/fitted_state.hpp"
#include "prediction/leaf_evaluation.hpp"

namespace korva_free::prediction {

namespace {

// The row is taken by value because evaluation fills its missing entries in place, which must not
// reach the caller's vector.
double evaluate_or_raise(const KORVASettings& settings, const KORVAState& state, Eigen::VectorXd row, bool scalar,
                         const Node& tree, const MakePredictionOptions& options, std::ostream* out = nullptr) {
    const LeafRules rules = leaf_rules(settings, state, options.truncation);
    std::optional<NoteRequest> notes;
    // Notes need both the option and a stream. The encoded-row path passes no stream, so it stays
    // silent.
    if (options.OOD_info && out != nullptr) notes.emplace(NoteRequest{.obs_ix = options.obs_ix, .out = *out});
    const Evaluation evaluation = evaluate_sample(tree, row, scalar, rules, notes ? &*notes : nullptr);
    if (!evaluation.ok()) raise_failure(evaluation);
    return evaluation.value;
}

}  // namespace

const Node& leaf_of_encoded(const KORVAState& state, const Eigen::VectorXd& x_encoded) {
    const Descent descent = descend(start_node(state), x_encoded.data(), x_encoded.size(), false);
    // Stops that are not errors return their node even when it is not terminal. An error stop
    // other than no_child is raised as no_split_column.
    if (is_error(descent.stop))
        raise_failure(
            {.node = descent.node,
             .failure = descent.stop == DescentStop::no_child ? Failure::no_child : Failure::no_split_column});
    return *descent.node;
}

double make_prediction(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_original,
                       const Node& tree, std::ostream& out, const MakePredictionOptions& options) {
    // The count is checked before encoding, so a sample of the wrong length is reported as such
    // rather than failing inside the encoder.
    check_feature_count(state, x_original.size());
    return evaluate_or_raise(settings, state, model::encode_query(x_original, state.catvar, state.fitted_encoder),
                             false, tree, options, &out);
}

double make_prediction(const KORVASettings& settings, const KORVAState& state, const Series& x_original,
                       const Node& tree, std::ostream& out, const MakePredictionOptions& options) {
    check_feature_count(state, static_cast<Eigen::Index>(x_original.size()));
    return evaluate_or_raise(settings, state, model::encode_as_fit(state, x_original), false, tree, options, &out);
}

double make_prediction(const KORVASettings& settings, const KORVAState& state, double x_original, const Node& tree,
                       std::ostream& out, const MakePredictionOptions& options) {
    check_feature_count(state, 1);
    // The value is wrapped as a one-element vector to share the encoder, while the scalar flag
    // passed below still tells the evaluation that it came as a single number.
    const Eigen::VectorXd value = Eigen::VectorXd::Constant(1, x_original);
    return evaluate_or_raise(settings, state, model::encode_query(value, state.catvar, state.fitted_encoder), true,
                             tree, options, &out);
}

double predict_encoded_row(const KORVASettings& settings, const KORVAState& state, const Eigen::VectorXd& x_encoded,
                           const Node& tree, bool truncation) {
    check_feature_count(state, x_encoded.size());
    return evaluate_or_raise(settings, state, x_encoded, false, tree,
                             {.OOD_info = false, .obs_ix = std::nullopt, .truncation = truncation});
}

// The walk begins at the model's start node, whereas make_prediction starts from the tree its
// caller passes.
const Node& find_leaf_node(const KORVAState& state, const Eigen::VectorXd& x_original) {
    check_feature_count(state, x_original.size());
    return leaf_of_encoded(state, model::encode_query(x_original, state.catvar, state.fitted_encoder));
}

const Node& find_leaf_node(const KORVAState& state, const Series& x_original) {
    check_feature_count(state, static_cast<Eigen::Index>(x_original.size()));
    return leaf_of_encoded(state, model::encode_as_fit(state, x_original));
}

}  // namespace korva_free::prediction
