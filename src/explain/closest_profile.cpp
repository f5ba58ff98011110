/*
 * Searches the profile's leaf for the nearest training row whose stored fitted value satisfies the
 * aim, then measures what separates the two profiles. Rows are narrowed by leaf id, ordered by
 * squared distance in scaled space, and tested for threshold and identity in that order. Distances
 * use scaled values, while the effects use unscaled, filled ones with matching coefficients. The
 * leaf, scaling and truncation data of the profile are filled in before the search and hold even
 * when nothing is found; the closest-row fields are meaningful only when `found` is set.
 */
#include "explain/closest_profile.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <ostream>

#include "explain/profile.hpp"
#include "explain/truncation_notice.hpp"
#include "model/encoding.hpp"
#include "model/imputation.hpp"
#include "model/option_kinds.hpp"
#include "platform/linalg/pairwise_sum.hpp"
#include "prediction/make_prediction.hpp"
#include "prediction/predict.hpp"

namespace korva_free::explain {
namespace {

// The pointer is dereferenced unchecked, so the state must hold this table. Column 0 is read as
// the leaf ids and the last column as the fitted values.
const Table& training_table(const KORVAState& state) { return *state.df_Leaf_X_train_original_Y_Yhat; }

std::vector<std::int64_t> leaf_ids(const Table& t) {
    const Column& ids = t.column(0);
    std::vector<std::int64_t> out(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) out[i] = static_cast<std::int64_t>(ids.number(i));
    return out;
}

void print_introduction(const ExplainContext& c, const std::string& direction) {
    if (c.summary()) return;
    *c.out << heading_block("🔹 Closest Profile", '-');
    if (c.min_diff.as_double() > 0.0) {
        *c.out << "This table compares the requested profile to the most similar one with a prediction at least "
               << c.min_diff.repr() << " " << direction << " in the same cohort.\n"
               << "It shows how differences in attributes affect the requested prediction in the direction of "
                     "interest.\n";
    } else {
        *c.out << "This table compares the requested profile to the most similar one with a " << direction
               << " prediction in the same cohort.\n"
               << "It shows how small differences in attributes affect the requested prediction in the direction "
                     "of interest.\n";
    }
}

void print_none_found(const ExplainContext& c, const std::string& direction) {
    if (c.summary()) return;
    if (c.min_diff.as_double() > 0.0)
        *c.out << "No observations with a prediction at least " << c.min_diff.repr() << " " << direction
               << " in the same cohort.\n";
    else
        *c.out << "No observations with a " << direction << " prediction in the same cohort.\n";
}

// Positions 0 … n − 1 by ascending value; equal distances keep their row order.
std::vector<std::size_t> ascending_order(const std::vector<double>& values) {
    // Positions are sorted instead of the values, so {4, 1, 4} gives {1, 0, 2}. The values must
    // hold no NaN, which would break the ordering the sort relies on; `nan_squared_distance` turns
    // missing terms into 0 beforehand.
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    return order;
}

// Both limits are inclusive: with a prediction of 10 and a `min_diff` of 2, an increase needs at
// least 12 and a decrease at most 8. With 0, an equal prediction qualifies too. A NaN candidate
// fails either comparison.
bool meets_threshold(const ExplainContext& c, double candidate) {
    const double min_diff = c.min_diff.as_double();
    return c.aim == Aim::increase ? candidate >= c.pred + min_diff : candidate <= c.pred - min_diff;
}

// A training row identical to the profile in every value (missing where the profile is missing) is
// the profile itself, not a neighbour.
bool is_copy(const ValueList& row, const ValueList& profile) {
    // The length test also keeps the index below within both lists.
    if (row.size() != profile.size()) return false;
    for (std::size_t j = 0; j < row.size(); ++j)
        if (!same_value(row[j], profile[j])) return false;
    return true;
}

}  // namespace

// Spreads the leaf's compact coefficients over all columns, shifted by one for the intercept. With
// p = 4, `nc_ix` {0, 2} and source {5, 1.5, −2}, the result is {5, 1.5, 0, −2, 0}.
Eigen::VectorXd effect_coefficients(const KORVASettings& settings, const Node& leaf, int p) {
    Eigen::VectorXd betas = Eigen::VectorXd::Zero(p + 1);
    const std::vector<int> nc_ix = leaf.nc_ix.value_or(std::vector<int>{});
    if (nc_ix.empty()) return betas;
    // The effects multiply these slopes by unscaled differences, so a model fitted on scaled
    // predictors has to supply its coefficients in original units.
    const std::optional<Eigen::VectorXd>& source = model::is_scaled(settings) ? leaf.betas_orig : leaf.betas;
    // One entry more than `nc_ix` is required, for the intercept; an absent or mismatched vector
    // throws before it is read.
    if (!source || source->size() != static_cast<Eigen::Index>(nc_ix.size()) + 1)
        throw ValueError("the leaf " + std::to_string(leaf.node_id) + " has no coefficient for each of its " +
                         std::to_string(nc_ix.size()) + " non-constant columns");
    betas(0) = (*source)(0);
    for (std::size_t k = 0; k < nc_ix.size(); ++k) {
        // An index of −1 would overwrite the intercept, and one of p or more would write past the
        // end.
        if (nc_ix[k] < 0 || nc_ix[k] >= p)
            throw ValueError("the leaf " + std::to_string(leaf.node_id) + " uses column " + std::to_string(nc_ix[k]) +
                             " of " + std::to_string(p));
        betas(nc_ix[k] + 1) = (*source)(static_cast<Eigen::Index>(k) + 1);
    }
    return betas;
}

// The intercept is left out because it cancels between two profiles of one leaf. A slope of 2 with
// requested 3 and other 5 gives −4: this predictor puts the requested profile 4 below the other.
Eigen::VectorXd profile_effects(const Eigen::VectorXd& betas, const Eigen::VectorXd& requested,
                                const Eigen::VectorXd& other) {
    // A predictor without a slope has no effect, even where its value is missing and could not be
    // filled (0 × NaN would show a NaN effect).
    const Eigen::ArrayXd slopes = betas.tail(betas.size() - 1).array();
    return (slopes == 0.0).select(0.0, slopes * (requested - other).array()).matrix();
}

// A value missing on either side contributes 0, and the sum is not rescaled for the terms lost:
// {1, NaN, 3} against {2, 5, 5} gives 1 + 0 + 4 = 5.
double nan_squared_distance(const Eigen::Ref<const Eigen::VectorXd>& a, const Eigen::Ref<const Eigen::VectorXd>& b) {
    Eigen::VectorXd terms(a.size());
    for (Eigen::Index j = 0; j < a.size(); ++j) {
        const double d = a(j) - b(j);
        terms(j) = std::isnan(d) ? 0.0 : d * d;
    }
    return linalg::pairwise_sum(terms.data(), terms.size());
}

Eigen::VectorXd encoded_filled(const KORVAState& state, const ValueList& row, bool NAs_present) {
    const Eigen::VectorXd encoded = model::encode_query(profile_series(row), state.catvar, state.fitted_encoder);
    return NAs_present ? model::fill_NAs(state, encoded) : encoded;
}

std::optional<double> untruncated_gap(double pred, const std::optional<double>& pred_UNtruncated, double other,
                                      const std::optional<double>& other_UNtruncated) {
    // One truncated side is enough for a gap. With 10 truncated from 12 against an untruncated 7,
    // the result is 12 − 7 = 5.
    if (!pred_UNtruncated && !other_UNtruncated) return std::nullopt;
    return pred_UNtruncated.value_or(pred) - other_UNtruncated.value_or(other);
}

ClosestProfile closest_profile(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c) {
    const std::string direction = c.aim == Aim::increase ? "higher" : "lower";
    print_introduction(c, direction);

    ClosestProfile out;
    const Table& t = training_table(state);
    out.Node_ID = leaf_ids(t);
    // Only a pointer to the leaf is kept, so the node must outlive the result.
    out.curr_node = &prediction::leaf_of_encoded(state, c.x_encoded);
    out.ref_leaf = out.curr_node->node_id;
    std::vector<std::size_t> leaf_rows;
    // These positions later index the table, the encoded matrix and `X_train_copy` alike, so all
    // three must share one row order.
    for (std::size_t i = 0; i < out.Node_ID.size(); ++i)
        if (out.Node_ID[i] == out.ref_leaf) leaf_rows.push_back(i);
    const Column& all_preds = t.column(t.n_cols() - 1);

    // The bounds belong to the leaf and are used again for the closest row, which lies in the same
    // leaf.
    const PredictionBounds bounds = prediction_bounds(state, *out.curr_node);
    out.pred_UNtruncated = untruncated_if_clipped(settings, state, c.pred, bounds, "Your prediction", c.x_encoded,
                                                  c.summary(), c.rnd, *c.out);
    out.pred_truncated = out.pred_UNtruncated.has_value();

    // The training rows are filled but the profile keeps its missing values, so a predictor
    // missing there drops out of the distances. Without a root scaler both stay in encoded space.
    out.X_encoded_scaled = state.scaler_root ? state.scaler_root->transform(c.X_encoded_noNAs) : c.X_encoded_noNAs;
    out.x_encoded_scaled = state.scaler_root ? state.scaler_root->transform_row(c.x_encoded) : c.x_encoded;
    std::vector<double> squared_distances;
    squared_distances.reserve(leaf_rows.size());
    for (const std::size_t i : leaf_rows)
        squared_distances.push_back(
            nan_squared_distance(out.X_encoded_scaled.row(static_cast<Eigen::Index>(i)).transpose(), out.x_encoded_scaled));

    // The nearest rows first; the first that meets the threshold and is not the profile itself wins.
    for (const std::size_t s : ascending_order(squared_distances)) {
        // `s` counts within the leaf and must be translated back to a training row before the
        // table is read.
        const std::size_t row = leaf_rows[s];
        const double candidate = all_preds.number(row);
        if (!meets_threshold(c, candidate)) continue;
        ValueList values = row_values(c.X_train_copy, row);
        if (is_copy(values, c.x_array)) continue;
        out.found = true;
        out.x_array_closest = std::move(values);
        out.pred_closest = candidate;
        break;
    }
    // Leaves the coefficients unset and the effects empty, so callers must check `found` before
    // using them.
    if (!out.found) {
        print_none_found(c, direction);
        return out;
    }

    // Requested minus closest, the same direction as the effects below; their signs can be read
    // together.
    out.pred_delta_closest = c.pred - out.pred_closest;
    // Missing values are kept here, and a filled copy is made below for the effects, where a NaN
    // would spread through any slope other than 0.
    const Eigen::VectorXd x_encoded_closest = encoded_filled(state, out.x_array_closest, false);
    out.pred_closest_UNtruncated = untruncated_if_clipped(settings, state, out.pred_closest, bounds, "The closest profile's prediction",
                               x_encoded_closest, c.summary(), c.rnd, *c.out);
    out.pred_closest_truncated = out.pred_closest_UNtruncated.has_value();
    out.pred_delta_closest_UNtruncated_float =
        untruncated_gap(c.pred, out.pred_UNtruncated, out.pred_closest, out.pred_closest_UNtruncated);

    const Eigen::VectorXd x_encoded_closest_noNAs =
        c.NAs_present ? model::fill_NAs(state, x_encoded_closest) : x_encoded_closest;
    out.betas = effect_coefficients(settings, *out.curr_node, c.p);
    out.delta_feat_contributions = profile_effects(*out.betas, c.x_encoded_noNAs, x_encoded_closest_noNAs);
    return out;
}

}  // namespace korva_free::explain
