#pragma once
// "Where this Profile Stands", first half: the training rows with the highest and the lowest fitted
// values (among ties the one nearest to the profile), the notices of extremes clipped at a bound,
// and one effect per predictor of the difference between the profile and each extreme: through the
// leaf's slopes when the extreme shares the profile's leaf, as a difference of Shapley values when
// it lies in another leaf (out of reach from 250 predictors on).
#include <Eigen/Core>
#include <optional>
#include <string>
#include <vector>

#include "explain/closest_profile.hpp"
#include "explain/explanation_entry.hpp"
#include "explain/key_factors.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

// One extreme: the chosen row and, when `present`, its effects and the texts of its table columns.
struct ExtremeSide {
    std::size_t row = 0;                   // position in the training table
    double extreme_pred = 0.0;             // the extreme fitted value
    std::int64_t leaf_id = 0;              // the row's leaf
    bool truncated = false;
    std::optional<double> untruncated{};   // set when truncated
    std::optional<double> gap_untruncated_float{};  // set when this side or the profile is truncated
    ValueList x_extreme;                   // the row as stored
    double pred_delta = 0.0;               // pred − extreme_pred

    bool present = false;                  // the effects exist
    Eigen::VectorXd effects;               // requested minus extreme, per predictor
    std::vector<std::string> value_texts;  // the row's values ("missing" or rounded)
    std::vector<std::string> marked;       // the marked effect texts
    std::vector<std::string> plain;        // the plain effect texts
    std::string gap_compact;               // the marked prediction gap
    std::string gap_str;                   // its plain text
};

struct Extremes {
    ExtremeSide max, min;
    std::vector<std::string> requested_texts;  // the profile's values ("missing" or rounded)
    std::vector<std::string> names;            // predictor names in column order
};

// The training row with fitted value `target` (among `fits`) nearest to `x_scaled` (missing terms
// skipped) in the scaled encoded space; the first in row order at equal distance.
std::size_t nearest_row_with(const Eigen::VectorXd& fits, double target, const Eigen::MatrixXd& X_scaled,
                             const Eigen::VectorXd& x_scaled);

// The marked gap: "+" and the text with "🟢" (aim increase) or "🔴" above 0, "🔴"/"🟢" below, "🟡" at 0.
std::string marked_gap(double gap, Aim aim, int rnd);

// The section's first half; prints its heading, notices and warnings outside summary mode. `key` is
// the key-factors section's result (none when it was skipped); `leaf` is the profile's leaf.
Extremes extremes(const KORVASettings& settings, const KORVAState& state, const ExplainContext& c,
                  const ClosestProfile& closest, const std::optional<KeyFactors>& key, const Node& leaf);

}  // namespace korva_free::explain
