/*
 * Picks the training rows with the highest and lowest fitted values and works out, predictor by
 * predictor, how the requested profile differs from them. The steps depend on their order: a row
 * is chosen, its value is tested against the bounds of its leaf, the gaps follow, and the effects
 * and their texts come last, each step reading ExtremeSide fields filled earlier. An extreme in
 * the profile's own leaf is explained from that leaf's coefficients, one in another leaf through
 * the explainer kept by the key factors. A side that neither route can explain stays without
 * effects.
 */
#include "explain/extremes.hpp"

#include <ostream>

#include "explain/contribution_marker.hpp"
#include "explain/profile.hpp"
#include "explain/report_text.hpp"
#include "explain/truncation_notice.hpp"
#include "korva_free/errors.hpp"
#include "prediction/predict.hpp"

namespace korva_free::explain {
namespace {

// Searches depth first, left subtree before right, skipping null children. The result points into
// the tree and is valid only as long as the tree is.
const Node* find_node(const Node& node, std::int64_t id) {
    if (node.node_id == id) return &node;
    for (const Node* child : {node.left.get(), node.right.get()})
        if (child)
            if (const Node* found = find_node(*child, id)) return found;
    return nullptr;
}

// The leaf an extreme's row belongs to, whose bounds its fitted value was clipped to.
const Node& leaf_of(const KORVAState& state, std::int64_t id) {
    const Node* node = find_node(*state.root, id);
    if (!node) throw ValueError("the training table names leaf " + std::to_string(id) + ", which the tree does not hold");
    return *node;
}

// The fits, the encoded matrix, Node_ID and X_train_copy are all read with the same row number, so
// they must share one row order. The fits must not be empty, since Eigen's maxCoeff and minCoeff
// need an element.
ExtremeSide pick_extreme(const ExplainContext& c, const ClosestProfile& closest,
                         const Eigen::VectorXd& fits, bool highest) {
    ExtremeSide side;
    side.extreme_pred = highest ? fits.maxCoeff() : fits.minCoeff();
    side.row = nearest_row_with(fits, side.extreme_pred, closest.X_encoded_scaled, closest.x_encoded_scaled);
    side.leaf_id = closest.Node_ID[side.row];
    side.x_extreme = row_values(c.X_train_copy, side.row);
    side.pred_delta = c.pred - side.extreme_pred;
    return side;
}

void test_truncation(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                     ExtremeSide& side, std::string_view subject) {
    const std::optional<BoundHit> hit =
        truncation_bound(side.extreme_pred, prediction_bounds(state, leaf_of(state, side.leaf_id)));
    side.truncated = hit.has_value();
    if (!hit) return;
    if (!c.summary()) *c.out << truncation_notice(subject, *hit, c.rnd) << '\n';
    // Predicts the stored row again with truncation off, to get its value without the leaf's
    // bounds. It stays unset for an extreme that hit no bound.
    side.untruncated =
        prediction::predict_row(settings, state, profile_series(side.x_extreme), *c.out, {.truncation = false});
}

// The effects of one side, or none when the extreme lies in another leaf beyond the explainer's budget.
std::optional<Eigen::VectorXd> side_effects(const KORVASettings& settings, const KORVAState& state,
                                            const ExplainContext& c, const ClosestProfile& closest,
                                            const std::optional<KeyFactors>& key, const Node& leaf,
                                            const ExtremeSide& side, bool& sampling_noticed) {
    if (side.leaf_id == closest.ref_leaf) {
        const Eigen::VectorXd betas = closest.betas ? *closest.betas : effect_coefficients(settings, leaf, c.p);
        return profile_effects(betas, c.x_encoded_noNAs, encoded_filled(state, side.x_extreme, c.NAs_present));
    }
    // There is no explainer when the key-factors section was skipped or the tree has depth 0.
    if (!key || !key->explainer) return std::nullopt;
    // The explainer reads the row encoded with its missing values, as the model predicts it.
    const shapley::Explanation other = key->explainer->explain(encoded_filled(state, side.x_extreme, false),
                                                               encoded_filled(state, side.x_extreme, c.NAs_present));
    if (other.sampled && !key->sampling_noticed && !c.summary() && !sampling_noticed) {
        *c.out << sampled_shapley_notice << '\n';
        sampling_noticed = true;
    }
    // Both explanations come from one explainer, so its base value cancels out. A predictor worth
    // 3.0 for the profile and 1.0 for the extreme accounts for +2.0 of the gap.
    return key->shap_vals - other.values;
}

// Call this once per side, because the texts are appended, and with c.p effects. The report reads
// the plain texts back as numbers, so they must stay parseable as floats.
void fill_texts(const ExplainContext& c, ExtremeSide& side, const Eigen::VectorXd& effects) {
    side.present = true;
    side.effects = effects;
    for (int j = 0; j < c.p; ++j) {
        side.value_texts.push_back(value_text(side.x_extreme[static_cast<std::size_t>(j)], c.rnd));
        side.plain.push_back(plain_text(effects(j), c.rnd));
        side.marked.push_back(color_shap(Value(report_number(effects(j), c.rnd)), c.aim));
    }
    side.gap_compact = marked_gap(side.pred_delta, c.aim, c.rnd);
    side.gap_str = plain_text(side.pred_delta, c.rnd);
}

}  // namespace

std::size_t nearest_row_with(const Eigen::VectorXd& fits, double target, const Eigen::MatrixXd& X_scaled,
                             const Eigen::VectorXd& x_scaled) {
    std::optional<std::size_t> best;
    double best_distance = 0.0;
    std::size_t count = 0;
    for (Eigen::Index i = 0; i < fits.size(); ++i) {
        // Exact comparison works for pick_extreme because it takes the target from these same
        // fits.
        if (fits(i) != target) continue;
        ++count;
        const double d = nan_squared_distance(x_scaled, X_scaled.row(i).transpose());
        // The strict comparison keeps the earliest row on a tie: distances 4, 2, 2 choose the
        // second row.
        if (!best || d < best_distance) {
            best = static_cast<std::size_t>(i);
            best_distance = d;
        }
    }
    if (!best) throw ValueError("no training row has the fitted value " + report_number(target, 2));
    return *best;
}

// The sign and mark follow the unrounded gap, so 0.001 still gets a plus when its digits round to
// zero. A gap of -1.5 is marked 🔴 for aim increase and 🟢 otherwise.
std::string marked_gap(double gap, Aim aim, int rnd) {
    const std::string s = report_number(gap, rnd);
    const bool up = aim == Aim::increase;
    if (gap > 0.0) return "+" + s + (up ? " 🟢" : " 🔴");
    if (gap < 0.0) return s + (up ? " 🔴" : " 🟢");
    return s + " 🟡";
}

Extremes extremes(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                  const ClosestProfile& closest, const std::optional<KeyFactors>& key, const Node& leaf) {
    if (!c.summary())
        *c.out << "🔹 Where this Profile Stands\n" << std::string(27, '-') << '\n'
               << "This table compares your profile to others with the lowest and highest predictions.\n"
               << "It shows which factors may drive extreme outcomes. Note: ∆Prediction = Requested - (Low or "
                     "High).\n";
    const Table& t = *state.df_Leaf_X_train_original_Y_Yhat;
    // The fitted values are read by position, so they must remain the last column of this table.
    const Eigen::VectorXd fits = t.column(t.n_cols() - 1).to_vector();

    Extremes out;
    out.max = pick_extreme(c, closest, fits, true);
    out.min = pick_extreme(c, closest, fits, false);
    test_truncation(settings, state, c, out.min, "The lowest prediction");
    test_truncation(settings, state, c, out.max, "The highest prediction");
    for (ExtremeSide* side : {&out.max, &out.min})
        side->gap_untruncated_float = untruncated_gap(c.pred, closest.pred_UNtruncated, side->extreme_pred, side->untruncated);

    for (int j = 0; j < c.p; ++j) {
        out.names.push_back(c.colnamesX_noInt[static_cast<std::size_t>(j)]);
        out.requested_texts.push_back(value_text(c.x_array[static_cast<std::size_t>(j)], c.rnd));
    }
    // Shared by both sides, so the sampling notice is printed at most once here.
    bool sampling_noticed = false;
    for (ExtremeSide* side : {&out.max, &out.min}) {
        const std::optional<Eigen::VectorXd> effects =
            side_effects(settings, state, c, closest, key, leaf, *side, sampling_noticed);
        if (effects) {
            fill_texts(c, *side, *effects);
        } else if (!c.summary()) {
            *c.out << "\n⚠️ Profile with " << (side == &out.max ? "highest" : "lowest")
                   << " prediction falls in a different leaf, and the number of features exceeds 250, more than "
                         "what SHAP explainer can handle.\n";
        }
    }
    return out;
}

}  // namespace korva_free::explain
