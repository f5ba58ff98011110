/*
 * Turns one column's node values into split thresholds, and picks a node's rows out of a column's
 * presorted order. The marks from node_membership must be made for the same reference matrix
 * before node_sorted_rows filters by them. column_thresholds then reduces the sorted values to
 * distinct ones, asks should_skip about thinning and takes midpoints. Nothing here sorts, so
 * ascending input with NaN last is a precondition throughout.
 */
#include "tree/split_candidates.hpp"

#include <algorithm>
#include <cmath>

namespace korva_free::tree {

Eigen::VectorXd get_unique_values(const Eigen::Ref<const Eigen::VectorXd>& sorted_list) {
    std::vector<double> out;
    if (sorted_list.size() == 0) return Eigen::VectorXd();
    out.push_back(sorted_list(0));
    bool missing_seen = std::isnan(sorted_list(0));
    double last_present = sorted_list(0);
    bool have_present = !missing_seen;
    for (Eigen::Index i = 1; i < sorted_list.size(); ++i) {
        const double v = sorted_list(i);
        // NaN compares unequal even to itself, so without this branch every missing row would
        // count as another distinct value.
        if (std::isnan(v)) {
            if (!missing_seen) out.push_back(v);
            missing_seen = true;
        } else if (!have_present || v != last_present) {
            out.push_back(v);
            last_present = v;
            have_present = true;
        }
    }
    // The map only views `out`; the conversion to the return type copies the values before `out`
    // is destroyed.
    return Eigen::Map<const Eigen::VectorXd>(out.data(), static_cast<Eigen::Index>(out.size()));
}

bool should_skip(Eigen::Index num_unique_vals, int num_features, bool in_cv, int depth, int max_depth) {
    const double u = static_cast<double>(num_unique_vals);
    const double scale = std::ldexp(1.0, depth);  // 2^d
    if (in_cv) return num_unique_vals > 10;
    // At depth 1 with max_depth 2 the scale is 2 and the limits are 125 and 500, so 200 distinct
    // values over 4 predictors (product 800) are thinned. Both limits must be exceeded.
    if (depth == 0 || depth + 1 == max_depth)
        return u > 250.0 / scale && u * num_features > 1000.0 / scale;
    return u > 25.0 / scale && u * num_features > 100.0 / scale;
}

std::vector<char> node_membership(const std::vector<Eigen::Index>& row_indices, Eigen::Index ref_rows) {
    std::vector<char> member(static_cast<std::size_t>(ref_rows), 0);
    for (Eigen::Index r : row_indices) member[static_cast<std::size_t>(r)] = 1;
    return member;
}

std::vector<Eigen::Index> node_sorted_rows(const std::vector<Eigen::Index>& sorted_order,
                                           const std::vector<char>& membership, Eigen::Index node_rows) {
    std::vector<Eigen::Index> rows;
    rows.reserve(static_cast<std::size_t>(node_rows));
    // Walks the whole reference order whatever the node's size; keeping that order is what spares
    // a sort.
    for (Eigen::Index r : sorted_order)
        if (membership[static_cast<std::size_t>(r)]) rows.push_back(r);
    return rows;
}

ColumnThresholds column_thresholds(const Eigen::Ref<const Eigen::VectorXd>& sorted_values, bool categorical,
                                   int num_features, bool in_cv, int depth, int max_depth) {
    ColumnThresholds out;
    const Eigen::VectorXd unique_vals = get_unique_values(sorted_values);
    const Eigen::Index u = unique_vals.size();
    // One present value plus missing rows gives u = 2: the column offers candidates yet has no
    // thresholds, which leaves only the type 1 split.
    if (u <= 1) return out;
    out.offers_candidates = true;
    out.has_missing = std::isnan(unique_vals(u - 1));
    const Eigen::Index present = out.has_missing ? u - 1 : u;
    const bool thin = !categorical && should_skip(u, num_features, in_cv, depth, max_depth);
    std::vector<double> kept;
    // Thinning 1, 2, 3, 4 keeps 1 and 3 and yields the single threshold 2, where all four would
    // give 1.5, 2.5 and 3.5.
    for (Eigen::Index i = 0; i < present; i += thin ? 2 : 1) kept.push_back(unique_vals(i));
    for (std::size_t i = 0; i + 1 < kept.size(); ++i) out.thresholds.push_back((kept[i] + kept[i + 1]) / 2.0);
    return out;
}

}  // namespace korva_free::tree
