/*
 * Follows one encoded profile down the tree and records the node id, feature, direction code and
 * readable condition of each split it passes. The loop in PathTaker::take reads the split value
 * once and hands the same value to direction_code, condition and goes_left, so these three must
 * agree on split types, missing values and ties at the threshold. The result keeps a raw pointer
 * to the end node, so the tree must outlive it.
 */
#include "explain/root_to_leaf_path.hpp"

#include <cmath>

#include "korva_free/errors.hpp"
#include "platform/pyfmt/pyfmt.hpp"
#include "reports/category_sides.hpp"
#include "model/imputation.hpp"

namespace korva_free::explain {
namespace {

// The profile's split value at `node`; none when the profile has no value for the node's column.
std::optional<double> split_value(const Node& node, const EncodedProfile& x) {
    if (const double* number = std::get_if<double>(&x)) return *number;
    const Eigen::VectorXd& row = std::get<Eigen::VectorXd>(x);
    // A NaN in the row is returned as a value; nullopt means only that the node names no column of
    // this row, which take turns into a ValueError.
    if (!node.feature_index || *node.feature_index < 0 || *node.feature_index >= row.size()) return std::nullopt;
    return row(*node.feature_index);
}

// Missing values: type 1 left, type 2 right, other types left. Present values: type 1 right, else
// by the threshold.
bool goes_left(int split_type, double value, double threshold) {
    if (std::isnan(value)) return split_type != 2;
    if (split_type == 1) return false;
    return value <= threshold;
}

// Type 1 gives "NA" on both sides, so this code alone does not tell which way the profile went;
// the condition text does, with "= NA" or "≠ NA".
std::string direction_code(int split_type, double value, double threshold) {
    if (std::isnan(value)) return split_type == 1 ? "NA" : split_type == 2 ? "NA>" : "NA≤";
    if (split_type == 1) return "NA";
    return value <= threshold ? "≤" : ">";
}

class PathTaker {
public:
    explicit PathTaker(const PathData& data) : data_(data) {}

    RootToLeafPath take(const Node& root, const EncodedProfile& x) {
        RootToLeafPath path;
        const Node* node = &root;
        while (node->threshold) {
            path.node_ids.push_back(node->node_id);
            const std::optional<double> value = split_value(*node, x);
            // A profile given as one number passes split_value even at a node without a feature
            // index, so the index is tested too before it is dereferenced below.
            if (!node->feature_index || !value)
                throw ValueError("the profile has no value for the split column of node " +
                                 std::to_string(node->node_id));
            const int type = node->split_type.value_or(0);
            path.feat_ix_in_path.push_back(*node->feature_index);
            path.direction_list.push_back(direction_code(type, *value, *node->threshold));
            path.printout_list.push_back(condition(*node, type, *value));
            const Node* next = goes_left(type, *value, *node->threshold) ? node->left.get() : node->right.get();
            // This node's id is already recorded. A walk over two splits therefore gives two ids
            // when it ends here, but three when it ends at a leaf, with two conditions either way.
            if (next == nullptr) return ended_at(std::move(path), *node);
            node = next;
        }
        path.node_ids.push_back(node->node_id);
        return ended_at(std::move(path), *node);
    }

private:
    static RootToLeafPath ended_at(RootToLeafPath path, const Node& end) {
        path.end = &end;
        return path;
    }

    std::string name_of(int column) const {
        // A single name serves whatever column index the node holds, without a range check.
        if (data_.colnamesX.size() == 1) return data_.colnamesX.front();
        if (column < 0 || static_cast<std::size_t>(column) >= data_.colnamesX.size())
            throw ValueError("no predictor name for column " + std::to_string(column));
        return data_.colnamesX[static_cast<std::size_t>(column)];
    }

    std::string condition(const Node& node, int type, double value) const {
        const int column = *node.feature_index;
        const double threshold = *node.threshold;
        const std::string name = name_of(column);
        // Rounding affects the text only. With rnd 2 and threshold 3.14159, a value of 3.141 goes
        // left and reads "≤ 3.14".
        const std::string t = pyfmt::repr(pyfmt::round_half_even(threshold, data_.rnd));
        if (std::isnan(value)) {
            if (type == 1) return name + " = NA";
            return name + (type == 2 ? " missing or > " : " missing or ≤ ") + t;
        }
        if (type == 1) return name + " ≠ NA";
        const bool left = value <= threshold;
        if (!model::is_categorical(column, data_.catvar)) return name + (left ? " ≤ " : " > ") + t;
        const reports::CategorySides sides = reports::category_sides(data_.X_train_copy, data_.X_encoded, column, threshold);
        return reports::categorical_condition(name, left ? sides.at_or_below : sides.above,
                                              left ? sides.above : sides.at_or_below, reports::CategoryText::plain);
    }

    const PathData& data_;
};

}  // namespace

RootToLeafPath get_root_to_leaf_path(const Node& root, const EncodedProfile& x, const PathData& data) {
    return PathTaker(data).take(root, x);
}

}  // namespace korva_free::explain
