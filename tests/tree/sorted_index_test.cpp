// The presorted index: every column's rows by ascending value, missing values last, equal values in
// row order, as a stable sort of the rows by value gives them; and a subset's index taken from the
// whole matrix's, which must equal sorting the subset (the cross-validation folds' training rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "platform/learn/folds/folds.hpp"
#include "tree/sorted_index.hpp"

namespace {

using korva_free::tree::SortedIndex;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The definition: a stable sort of the rows, a missing value after every number.
SortedIndex stable_sorted(const Eigen::MatrixXd& ds) {
    SortedIndex out;
    for (Eigen::Index j = 0; j + 1 < ds.cols(); ++j) {
        std::vector<Eigen::Index> order(static_cast<std::size_t>(ds.rows()));
        std::iota(order.begin(), order.end(), Eigen::Index{0});
        std::stable_sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) {
            const double va = ds(a, j), vb = ds(b, j);
            if (std::isnan(vb)) return !std::isnan(va);
            return !std::isnan(va) && va < vb;
        });
        out.push_back(std::move(order));
    }
    return out;
}

// Columns of distinct values, of a few tied levels (with both zeros), with infinities, mostly
// missing, and entirely missing; target last.
Eigen::MatrixXd mixed_columns(Eigen::Index n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double levels[] = {-1.5, -0.0, 0.0, 2.0};
    Eigen::MatrixXd ds(n, 6);
    for (Eigen::Index i = 0; i < n; ++i) {
        ds(i, 0) = unit(gen) < 0.05 ? nan : unit(gen);
        ds(i, 1) = unit(gen) < 0.1 ? nan : levels[gen() % 4];
        ds(i, 2) = unit(gen) < 0.1 ? (gen() % 2 ? inf : -inf) : unit(gen) - 0.5;
        ds(i, 3) = unit(gen) < 0.9 ? nan : unit(gen);
        ds(i, 4) = nan;
        ds(i, 5) = unit(gen);
    }
    return ds;
}

}  // namespace

TEST(SortedIndex, EqualsTheStableSortOfTheRows) {
    struct Case {
        const char* name;
        Eigen::MatrixXd ds;
    };
    const Case cases[] = {
        {"mixed columns", mixed_columns(500, 1)},
        {"one row", mixed_columns(1, 2)},
        {"no rows", Eigen::MatrixXd(0, 3)},
        {"only the target", Eigen::MatrixXd::Ones(4, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(korva_free::tree::sorted_index(c.ds), stable_sorted(c.ds));
    }
}

TEST(SortedIndex, ASubsetTakenFromTheWholeIndexEqualsSortingTheSubset) {
    const Eigen::MatrixXd ds = mixed_columns(400, 3);
    const SortedIndex whole = korva_free::tree::sorted_index(ds);
    std::vector<std::vector<Eigen::Index>> subsets;
    for (const auto& [train, test] : korva_free::learn::kfold_shuffled(ds.rows(), 5, 123)) subsets.push_back(train);
    for (const auto& [train, test] : korva_free::learn::time_series_split(ds.rows(), 3)) subsets.push_back(train);
    // Rows out of order, repeated or outside the matrix: the subset is sorted instead.
    std::vector<Eigen::Index> shuffled = subsets.front();
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    subsets.push_back(shuffled);
    subsets.push_back({7, 7, 8, 20});
    subsets.push_back({3, 10, 400});
    subsets.push_back({});
    for (const std::vector<Eigen::Index>& rows : subsets) {
        SCOPED_TRACE(rows.size());
        std::vector<Eigen::Index> in_range;
        for (Eigen::Index r : rows) in_range.push_back(std::min<Eigen::Index>(r, ds.rows() - 1));
        const Eigen::MatrixXd subset = ds(in_range, Eigen::all);
        EXPECT_EQ(korva_free::tree::sorted_index_of_rows(whole, rows, subset), stable_sorted(subset));
    }
}
