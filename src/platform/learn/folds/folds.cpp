/*
 * Builds the training and test row lists for cross-validation from nothing but counts and a seed.
 * The two k-fold splitters check their counts, number the rows 0 to n-1, shuffle that order in one
 * case, and hand it to a shared cutter. The time-ordered splitter shares only the fold-count check
 * and builds its growing training prefixes itself. No state survives a call, so equal arguments
 * give equal folds.
 */
#include "platform/learn/folds/folds.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "korva_free/errors.hpp"
#include "platform/numpy_random/legacy_shuffle.hpp"

namespace korva_free::learn {
namespace {

void check_fold_count(int k) {
    if (k <= 1) {
        throw ValueError(fmt::format(
            "k-fold cross-validation requires at least one train/test split by setting n_splits=2 or "
            "more, got n_splits={}.",
            k));
    }
}

// RandomState(seed).shuffle of a one-dimensional array.
void numpy_legacy_shuffle(IndexList& values, std::uint32_t seed) {
    std::mt19937 generator(seed);
    numpy_random::legacy_shuffle(values, generator);
}

// Cuts `order` into k consecutive test parts (the first n % k one row longer); the training part of
// each is every other row. Both lists ascending, as scikit-learn's test masks produce them.
Folds cut_into_folds(const IndexList& order, int k) {
    // `order` must be a permutation of 0..n-1, because its values index the mask below.
    const auto n = static_cast<Eigen::Index>(order.size());
    Folds folds;
    folds.reserve(static_cast<std::size_t>(k));
    Eigen::Index start = 0;
    for (int f = 0; f < k; ++f) {
        // With n = 10 and k = 3 the sizes are 4, 3, 3 and the parts start at 0, 4 and 7.
        const Eigen::Index size = n / k + (f < n % k ? 1 : 0);
        // Marking the test rows and then scanning by row number gives ascending lists even when
        // `order` is shuffled.
        std::vector<char> in_test(static_cast<std::size_t>(n), 0);
        for (Eigen::Index i = start; i < start + size; ++i) in_test[static_cast<std::size_t>(order[i])] = 1;
        Fold fold;
        fold.second.reserve(static_cast<std::size_t>(size));
        fold.first.reserve(static_cast<std::size_t>(n - size));
        for (Eigen::Index row = 0; row < n; ++row) {
            (in_test[static_cast<std::size_t>(row)] ? fold.second : fold.first).push_back(row);
        }
        folds.push_back(std::move(fold));
        start += size;
    }
    return folds;
}

IndexList identity_order(Eigen::Index n) {
    IndexList order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), Eigen::Index{0});
    return order;
}

void check_kfold(Eigen::Index n, int k) {
    check_fold_count(k);
    if (k > n) {
        throw ValueError(fmt::format(
            "Cannot have number of splits n_splits={} greater than the number of samples: n_samples={}.",
            k, n));
    }
}

}  // namespace

Folds kfold_shuffled(Eigen::Index n, int k, std::uint32_t seed) {
    check_kfold(n, k);
    IndexList order = identity_order(n);
    numpy_legacy_shuffle(order, seed);
    return cut_into_folds(order, k);
}

Folds kfold(Eigen::Index n, int k) {
    check_kfold(n, k);
    return cut_into_folds(identity_order(n), k);
}

Folds time_series_split(Eigen::Index n, int k) {
    check_fold_count(k);
    // Widened before the addition, so the largest int k cannot overflow.
    const Eigen::Index n_folds = Eigen::Index{k} + 1;
    if (n_folds > n) {
        throw ValueError(fmt::format(
            "Cannot have number of folds={} greater than the number of samples={}.", n_folds, n));
    }
    // At least 1, since n_folds <= n; a zero step would keep the loop below from advancing. With n
    // = 10 and k = 3 it is 2, and the test blocks start at 4, 6 and 8. The remainder of the
    // division goes to the first training part.
    const Eigen::Index test_size = n / n_folds;
    Folds folds;
    folds.reserve(static_cast<std::size_t>(k));
    for (Eigen::Index start = n - k * test_size; start < n; start += test_size) {
        Fold fold;
        for (Eigen::Index row = 0; row < start; ++row) fold.first.push_back(row);
        for (Eigen::Index row = start; row < start + test_size; ++row) fold.second.push_back(row);
        folds.push_back(std::move(fold));
    }
    return folds;
}

// Below 4 rows the request is ignored. With 9 rows a request for 5 gives min(5, 4) = 4, while a
// request for 3 stays 3.
int allowed_fold_count(int requested, Eigen::Index n_rows) {
    if (n_rows < 4) return 2;
    return static_cast<int>(std::min<Eigen::Index>(requested, n_rows / 2));
}

}  // namespace korva_free::learn
