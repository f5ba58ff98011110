// The straightforward split search: every admissible candidate's sides are cut from the node's rows
// by a mask and scored from scratch.
#include <limits>

#include "model/imputation.hpp"
#include "tree/split_candidates.hpp"
#include "tree/split_search.hpp"

namespace korva_free::tree {

namespace {

using Mask = std::vector<char>;

// Keeps the best split across calls, so the order in which candidates are offered decides ties.
// The settings, node data and notices stream are held by reference and must outlive the search.
class ReferenceSearch {
public:
    ReferenceSearch(const SplitSettings& settings, const NodeRows& node, std::ostream& notices)
        : settings_(settings), dataset_(node.dataset), row_indices_(node.rows),
          min_samples_(static_cast<Eigen::Index>(node.num_features()) + 1), notices_(notices) {}

    // A candidate with both sides too small reports RightTooSmall, since the right side is tested
    // first.
    enum class Outcome { Inadmissible, RightTooSmall, Scored, Stop };

    // Scores the candidate when both sides are large enough.
    Outcome consider(const SearchPosition& position, double threshold) {
        const Mask mask = left_mask(dataset_, position, threshold);
        Eigen::Index left = 0;
        for (char m : mask) left += m != 0;
        const Eigen::Index right = dataset_.rows() - left;
        // The comparison is strict: with 3 features min_samples_ is 4, so each side needs at least
        // 5 rows.
        if (!(left > min_samples_ && right > min_samples_))
            return right <= min_samples_ ? Outcome::RightTooSmall : Outcome::Inadmissible;
        const Eigen::MatrixXd dataset_left = rows_where(dataset_, mask, true);
        const Eigen::MatrixXd dataset_right = rows_where(dataset_, mask, false);
        SplitScore score = SSE_reduction_wrapper(settings_.scoring, dataset_, dataset_left, dataset_right, notices_);
        // Strictly greater, so an equal reduction keeps the earlier candidate and a NaN never
        // wins.
        if (score.SSE_red > running_max_) {
            running_max_ = score.SSE_red;
            best_ = update_best_split(position, threshold, mask, dataset_, row_indices_, score.SSE_red,
                                      std::move(score.betas), score.R2_left, score.R2_right);
        }
        // The stop test follows the update and needs both sides above stoppingR2. The candidate
        // that stops the search still competes on its reduction, so an earlier one may remain the
        // winner.
        return std::min(score.R2_left, score.R2_right) > settings_.stoppingR2 ? Outcome::Stop : Outcome::Scored;
    }

    // Moves the split out, so call it once, after the last consider.
    std::optional<BestSplit> result() { return std::move(best_); }

private:
    const SplitSettings& settings_;
    const Eigen::MatrixXd& dataset_;
    const std::vector<Eigen::Index>& row_indices_;
    Eigen::Index min_samples_;
    std::ostream& notices_;
    // Starting at minus infinity lets the first finite reduction win, even a negative one.
    double running_max_ = -std::numeric_limits<double>::infinity();
    std::optional<BestSplit> best_;
};

}  // namespace

// Tries features in column order and, within each, type 1, then 2, then 3. The result is empty
// when no candidate was scored with a reduction above minus infinity.
std::optional<BestSplit> best_split_reference(const SplitSettings& settings, const NodeRows& node,
                                              std::ostream& notices) {
    using Outcome = ReferenceSearch::Outcome;
    ReferenceSearch search(settings, node, notices);
    const std::vector<char> member = node_membership(node.rows, node.reference.rows());
    const Eigen::Index n = node.dataset.rows();
    const int num_features = node.num_features();
    for (int j = 0; j < num_features; ++j) {
        const std::vector<Eigen::Index> rows = node_sorted_rows(node.sorted.at(static_cast<std::size_t>(j)), member, n);
        Eigen::VectorXd values(static_cast<Eigen::Index>(rows.size()));
        // Thresholds come from node.reference, read through the sorted row numbers, whereas the
        // candidates are scored on node.dataset.
        for (std::size_t i = 0; i < rows.size(); ++i) values(static_cast<Eigen::Index>(i)) = node.reference(rows[i], j);
        const ColumnThresholds column = column_thresholds(values, model::is_categorical(j, settings.catvar), num_features,
                                                          node.in_cv, node.depth, settings.max_depth);
        if (!column.offers_candidates) continue;
        if (column.has_missing && search.consider({j, 1, 0}, kMissingSplitThreshold) == Outcome::Stop)
            return search.result();
        const std::vector<int> types = column.has_missing ? std::vector<int>{2, 3} : std::vector<int>{2};
        for (int type : types) {
            for (std::size_t t = 0; t < column.thresholds.size(); ++t) {
                const Outcome outcome = search.consider({j, type, static_cast<int>(t)}, column.thresholds[t]);
                if (outcome == Outcome::Stop) return search.result();
                // Ends this type only; type 3 still starts from the first threshold. This relies
                // on later thresholds never giving the right side more rows. Inadmissible does not
                // break, because the left side may still grow.
                if (outcome == Outcome::RightTooSmall) break;
            }
        }
    }
    return search.result();
}

}  // namespace korva_free::tree
