/*
 * Assigns every row to one test part so that class proportions stay close across folds. Labels are
 * first recoded by appearance and counted, which feeds the size checks. The sorted codes then fix
 * how many rows of each class a fold receives, and a pass over the rows in their original order
 * decides which ones. The last step expands that row-to-fold map into training and test lists.
 */
#include "platform/learn/folds/stratified_kfold.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <vector>

#include "korva_free/errors.hpp"
#include "korva_free/warnings.hpp"

namespace korva_free::learn {
namespace {

// Classes numbered by their first appearance in the rows (0 for the label of row 0, …).
std::vector<int> encode_by_appearance(const Eigen::VectorXi& labels, int& n_classes) {
    // The map's size is read before the insertion, so a new label gets the next free code and a
    // known one keeps its own. Labels 7, 3, 7, 5 become 0, 1, 0, 2.
    std::map<int, int> order;
    std::vector<int> encoded(static_cast<std::size_t>(labels.size()));
    for (Eigen::Index i = 0; i < labels.size(); ++i) {
        auto [it, inserted] = order.try_emplace(labels(i), static_cast<int>(order.size()));
        encoded[static_cast<std::size_t>(i)] = it->second;
    }
    n_classes = static_cast<int>(order.size());
    return encoded;
}

// `counts` must not be empty, because the minimum is dereferenced; the caller ensures this by
// requiring 2 <= n_splits <= n first. Counts 5 and 1 with 3 splits only warn, while counts 2 and 2
// throw.
void check_class_sizes(const std::vector<int>& counts, int n_splits) {
    const bool all_smaller = std::all_of(counts.begin(), counts.end(), [&](int c) { return n_splits > c; });
    if (all_smaller)
        throw ValueError(
            fmt::format("n_splits={} cannot be greater than the number of members in each class.", n_splits));
    const int smallest = *std::min_element(counts.begin(), counts.end());
    if (n_splits > smallest)
        warn(WarningCategory::User,
             fmt::format("The least populated class in y has only {} members, which is less than n_splits={}.",
                         smallest, n_splits),
             "StratifiedKFold.split");
}

}  // namespace

Folds stratified_kfold(const Eigen::VectorXi& labels, int n_splits) {
    if (n_splits <= 1)
        throw ValueError(fmt::format(
            "k-fold cross-validation requires at least one train/test split by setting n_splits=2 or "
            "more, got n_splits={}.",
            n_splits));
    const Eigen::Index n = labels.size();
    if (n_splits > n)
        throw ValueError(fmt::format(
            "Cannot have number of splits n_splits={} greater than the number of samples: n_samples={}.", n_splits, n));

    int n_classes = 0;
    const std::vector<int> encoded = encode_by_appearance(labels, n_classes);
    std::vector<int> counts(static_cast<std::size_t>(n_classes), 0);
    for (int c : encoded) ++counts[static_cast<std::size_t>(c)];
    check_class_sizes(counts, n_splits);

    // allocation[f][k]: rows of class k in test part f, dealt round robin over the sorted codes.
    std::vector<int> sorted = encoded;
    // Sorting puts each class in one run, so dealing by index modulo n_splits spreads it evenly.
    // Five rows of class 0 and four of class 1 over 3 folds give 2, 2, 1 and 1, 1, 2, so each fold
    // tests 3 rows.
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::vector<int>> allocation(static_cast<std::size_t>(n_splits),
                                             std::vector<int>(static_cast<std::size_t>(n_classes), 0));
    for (std::size_t i = 0; i < sorted.size(); ++i)
        ++allocation[i % static_cast<std::size_t>(n_splits)][static_cast<std::size_t>(sorted[i])];

    // Each class's rows, in row order, take fold 0 for its first allocation, then fold 1, ….
    std::vector<int> test_fold(static_cast<std::size_t>(n), 0);
    for (int k = 0; k < n_classes; ++k) {
        // `left` counts the rows of class k that the current fold may still take. Folds with no
        // allocation are skipped, and `fold` stays in range because the allocations of a class add
        // up to its row count.
        int fold = 0, left = allocation[0][static_cast<std::size_t>(k)];
        for (std::size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] != k) continue;
            while (left == 0) left = allocation[static_cast<std::size_t>(++fold)][static_cast<std::size_t>(k)];
            test_fold[i] = fold;
            --left;
        }
    }

    Folds folds(static_cast<std::size_t>(n_splits));
    // Rows form the outer loop, which keeps every list ascending. Each row lands in one test list
    // and in the training lists of the other n_splits - 1 folds.
    for (Eigen::Index i = 0; i < n; ++i)
        for (int f = 0; f < n_splits; ++f)
            (test_fold[static_cast<std::size_t>(i)] == f ? folds[static_cast<std::size_t>(f)].second
                                                         : folds[static_cast<std::size_t>(f)].first)
                .push_back(i);
    return folds;
}

}  // namespace korva_free::learn
