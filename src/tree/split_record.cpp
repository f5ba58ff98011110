/*
 * Cuts a node in two for a chosen split and packs the halves with their score. left_mask decides
 * each row's side once; the matrices and the index lists are then both cut from that one mask,
 * with keep true for the left and false for the right. Row k of a side's matrix therefore matches
 * entry k of its index list, and each row lands on exactly one side.
 */
#include "tree/split_record.hpp"

#include <cmath>

namespace korva_free::tree {

std::vector<char> left_mask(const Eigen::MatrixXd& dataset, const SearchPosition& position, double threshold) {
    std::vector<char> mask(static_cast<std::size_t>(dataset.rows()));
    for (Eigen::Index i = 0; i < dataset.rows(); ++i) {
        const double v = dataset(i, position.feature_index);
        const bool missing = std::isnan(v);
        // For values 2, 5 and NaN at threshold 3, type 1 marks 0, 0, 1, type 2 marks 1, 0, 0 and
        // type 3 marks 1, 0, 1. Type 1 ignores the threshold.
        mask[static_cast<std::size_t>(i)] = position.split_type == 1   ? missing
                                            : position.split_type == 2 ? (!missing && v <= threshold)
                                                                       : (missing || v <= threshold);
    }
    return mask;
}

Eigen::MatrixXd rows_where(const Eigen::MatrixXd& dataset, const std::vector<char>& mask, bool keep) {
    Eigen::Index count = 0;
    // Counting first lets the matrix be allocated once at its final size; the mask needs one entry
    // per dataset row, or the copy below would not match this count.
    for (char m : mask) count += (m != 0) == keep;
    Eigen::MatrixXd out(count, dataset.cols());
    Eigen::Index r = 0;
    for (Eigen::Index i = 0; i < dataset.rows(); ++i)
        if ((mask[static_cast<std::size_t>(i)] != 0) == keep) out.row(r++) = dataset.row(i);
    return out;
}

namespace {

// `row_indices` must be in the same row order as the mask and at least as long, since entry i of
// both describes node row i.
std::vector<Eigen::Index> indices_where(const std::vector<Eigen::Index>& row_indices, const std::vector<char>& mask,
                                        bool keep) {
    std::vector<Eigen::Index> out;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if ((mask[i] != 0) == keep) out.push_back(row_indices[i]);
    return out;
}

}  // namespace

// `left` must come from this same `dataset`. The rows are copied, so the record outlives the
// node's matrix, while `betas` is taken by value and moved in.
BestSplit update_best_split(const SearchPosition& position, double threshold, const std::vector<char>& left,
                            const Eigen::MatrixXd& dataset, const std::vector<Eigen::Index>& row_indices,
                            double SSE_red, Eigen::VectorXd betas, double R2_left, double R2_right) {
    return BestSplit{.split_type = position.split_type,
                     .feature_index = position.feature_index,
                     .threshold = threshold,
                     .dataset_left = rows_where(dataset, left, true),
                     .dataset_right = rows_where(dataset, left, false),
                     .indices_left = indices_where(row_indices, left, true),
                     .indices_right = indices_where(row_indices, left, false),
                     .SSE_red = SSE_red,
                     .betas = std::move(betas),
                     .R2_left = R2_left,
                     .R2_right = R2_right,
                     .position = position};
}

}  // namespace korva_free::tree
