#pragma once
// The two clipping rules of prediction. A whole result is clipped as an array: raised to the lower
// bound, then lowered to the upper one, so crossed bounds give the upper bound. One sample at its
// terminal node is clipped as max(lower bounds, min(value, upper bounds)) with the running extremes
// of the argument lists, so crossed bounds give the larger lower bound. Neither turns NaN into a bound.
#include <Eigen/Core>
#include <cmath>

#include "tree/truncation.hpp"

namespace korva_free::prediction {

// The running maximum and minimum of an argument list: the first argument, replaced only by a later
// one that compares strictly greater (smaller). A NaN first argument therefore survives.
inline double running_max(double first, double second) { return second > first ? second : first; }
inline double running_min(double first, double second) { return second < first ? second : first; }

// Raised to `lower`, then lowered to `upper`; NaN stays NaN: the tree's clipping rule.
inline double clip_value(double value, double lower, double upper) {
    return tree::clip_value(value, {.LB = lower, .UB = upper});
}

inline void clip_in_place(Eigen::VectorXd& values, double lower, double upper) {
    tree::clip_in_place(values, {.LB = lower, .UB = upper});
}

// max(node_lower, model_lower, min(value, node_upper, model_upper)); a value that could not be
// evaluated (NaN) stays NaN.
inline double clip_at_node(double value, double node_lower, double model_lower, double node_upper, double model_upper) {
    if (std::isnan(value)) return value;
    const double upper = running_min(running_min(value, node_upper), model_upper);
    return running_max(running_max(node_lower, model_lower), upper);
}

}  // namespace korva_free::prediction
