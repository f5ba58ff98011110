#pragma once
// The result of a node's split search and the rule that orders candidates: a larger reduction wins,
// and among equal reductions the candidate met first in the search order.
#include <Eigen/Core>
#include <tuple>
#include <vector>

#include "korva_free/node.hpp"

namespace korva_free::tree {

// Where a candidate stands in the search order: by column, then type 1, the type-2 thresholds
// ascending, the type-3 thresholds ascending.
struct SearchPosition {
    int feature_index = 0;
    int split_type = 2;       // 1, 2 or 3; the search meets the types in this order
    int threshold_index = 0;  // position among the column's thresholds; 0 for type 1

    friend bool operator==(const SearchPosition&, const SearchPosition&) = default;
    friend bool operator<(const SearchPosition& a, const SearchPosition& b) {
        return std::tie(a.feature_index, a.split_type, a.threshold_index) <
               std::tie(b.feature_index, b.split_type, b.threshold_index);
    }
};

// A candidate's standing: its reduction and its place in the search.
struct SplitRank {
    double SSE_red = 0.0;
    SearchPosition position{};
};

// Whether `candidate` replaces `incumbent` as the best split: a strictly larger reduction, or an equal
// one met earlier in the search (so the earliest of equal candidates wins whatever the visiting order).
inline bool beats(const SplitRank& candidate, const SplitRank& incumbent) {
    if (candidate.SSE_red != incumbent.SSE_red) return candidate.SSE_red > incumbent.SSE_red;
    return candidate.position < incumbent.position;
}

// The best admissible split of a node (`best_split`), fields in the record's order.
struct BestSplit {
    int split_type = 2;                          // 1 missing left, 2 v <= t left, 3 v <= t or missing left
    int feature_index = 0;                       // predictor column of the split
    double threshold = kMissingSplitThreshold;   // midpoint threshold; 12321 for type 1
    Eigen::MatrixXd dataset_left{};              // the node's rows that go left, in node order
    Eigen::MatrixXd dataset_right{};
    std::vector<Eigen::Index> indices_left{};    // their positions in the reference matrix
    std::vector<Eigen::Index> indices_right{};
    double SSE_red = 0.0;                        // reduction of the sum of squared residuals
    Eigen::VectorXd betas{};                     // least-squares coefficients of the node's own rows
    double R2_left = 0.0;                        // R² of each side under its own fit
    double R2_right = 0.0;
    SearchPosition position{};                   // where the search met it

    SplitRank rank() const { return {SSE_red, position}; }
};

// Which of the node's rows go left: for type 1 the missing ones, for type 2 the present ones at or
// below the threshold, for type 3 both.
std::vector<char> left_mask(const Eigen::MatrixXd& dataset, const SearchPosition& position, double threshold);

// The rows of `dataset` whose mask entry is `keep`, in node order.
Eigen::MatrixXd rows_where(const Eigen::MatrixXd& dataset, const std::vector<char>& mask, bool keep);

// The record of a scored candidate (`_update_best_split`): both sides cut from the node by `left`,
// their positions in the reference matrix, and the score.
BestSplit update_best_split(const SearchPosition& position, double threshold, const std::vector<char>& left,
                            const Eigen::MatrixXd& dataset, const std::vector<Eigen::Index>& row_indices,
                            double SSE_red, Eigen::VectorXd betas, double R2_left, double R2_right);

}  // namespace korva_free::tree
