#pragma once
// Whether a prediction of the report sits on a truncation bound, and the notice that says so. A
// prediction counts as truncated when it equals exactly (no tolerance) one of, tested in this order,
// the user's lower and upper bounds, the training minimum and maximum, and the leaf's lower and
// upper bounds; only the first equal bound is reported.
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "korva_free/node.hpp"
#include "korva_free/value.hpp"

namespace korva_free::explain {

enum class BoundKind { user_lower, user_upper, training_min, training_max, leaf_lower, leaf_upper };

struct BoundHit {
    BoundKind kind;
    double value;
};

// The six bounds in their test order; an absent one is never equal.
struct PredictionBounds {
    double y_LB;
    double y_UB;
    std::optional<double> Ymin_root, Ymax_root;
    std::optional<double> yLB, yUB;  // of the leaf the prediction was clipped in
};

PredictionBounds prediction_bounds(const KORVAState& state, const Node& leaf);

// The first bound that `prediction` equals, if any.
std::optional<BoundHit> truncation_bound(double prediction, const PredictionBounds& bounds);

// "ℹ️ " + `subject` + " was truncated at " + the bound's wording, its value written with `rnd`
// decimals: "ℹ️ Your prediction was truncated at the training maximum (12.50)."
std::string truncation_notice(std::string_view subject, const BoundHit& hit, int rnd);

// A prediction on a bound: its notice, written to `out` unless `quiet`, and the prediction of the encoded
// profile without any clipping; none when the prediction is on no bound.
std::optional<double> untruncated_if_clipped(const KORVASettings& settings, const KORVAState& state, double prediction,
                                             const PredictionBounds& bounds, std::string_view subject,
                                             const Eigen::VectorXd& x_encoded, bool quiet, int rnd, std::ostream& out);

// Whether a gap and the same gap without truncation differ in sign (−1, 0 or +1, as numpy's sign;
// a NaN differs from every sign).
bool truncation_flips_sign(double gap, double untruncated_gap);

}  // namespace korva_free::explain
