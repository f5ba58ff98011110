/*
 * Walks a sample from a start node to the node where it stops, choosing a child at each split with
 * route(). The walk throws nothing: it reports the last node reached together with the reason for
 * stopping, and the caller decides which reasons are errors.
 */
#include "prediction/descent.hpp"

#include <cmath>

namespace korva_free::prediction {

// With threshold 2.5, a value of 2.5 goes left for types 2 and 3, while NaN goes right for type 2
// and left for type 3.
std::optional<Branch> route(int split_type, double value, double threshold) {
    const bool missing = std::isnan(value);
    switch (split_type) {
        case 1:
            return missing ? Branch::left : Branch::right;
        case 2:
            return !missing && value <= threshold ? Branch::left : Branch::right;
        case 3:
            return missing || value <= threshold ? Branch::left : Branch::right;
        default:
            return std::nullopt;
    }
}

Descent descend(const Node& start, const double* row, Eigen::Index size, bool scalar) {
    const Node* node = &start;
    for (;;) {
        if (is_terminal(*node)) return {node, DescentStop::terminal};
        if (!node->threshold) return {node, DescentStop::no_threshold};
        const int split_type = node->split_type.value_or(0);
        // An absent split type was read as 0 and stops here too. This check also guarantees that
        // route() returns a branch, which the dereference below relies on.
        if (split_type < 1 || split_type > 3) return {node, DescentStop::unknown_split_type};
        double value;
        if (scalar) {
            value = row[0];
        } else {
            if (!node->feature_index || *node->feature_index < 0 || *node->feature_index >= size)
                return {node, DescentStop::no_split_column};
            value = row[*node->feature_index];
        }
        const Node* next =
            *route(split_type, value, *node->threshold) == Branch::left ? node->left.get() : node->right.get();
        if (next == nullptr) return {node, DescentStop::no_child};
        node = next;
    }
}

}  // namespace korva_free::prediction
