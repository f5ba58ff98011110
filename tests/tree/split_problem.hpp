#pragma once
// Node problems for the split-search tests: a data set with its settings, the reference matrix and its
// presorted index, and the two searches run side by side on the same node.
#include <Eigen/Core>
#include <functional>
#include <iostream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include <sstream>
#include "tree/sorted_index.hpp"
#include "tree/split_search.hpp"
#include "tree/split_search_fast.hpp"
#include <random>
#include <gtest/gtest.h>

namespace korva_test {

struct SplitProblem {
    Eigen::MatrixXd dataset;  // predictors (NaN for missing), target last
    korva_free::tree::SplitSettings settings;
    bool inCV = false;

    int num_features() const { return static_cast<int>(dataset.cols()) - 1; }
    std::vector<Eigen::Index> all_rows() const {
        std::vector<Eigen::Index> rows(static_cast<std::size_t>(dataset.rows()));
        std::iota(rows.begin(), rows.end(), Eigen::Index{0});
        return rows;
    }
};

// Settings for a problem: the target's range clips the fits, missing values are filled from
// `stat_vals` (one per non-categorical column), notices are on.
inline korva_free::tree::SplitSettings settings_for(const Eigen::MatrixXd& dataset, std::optional<int> categorical,
                                                    const Eigen::VectorXd& stat_vals, int max_depth = 3) {
    korva_free::tree::SplitSettings s;
    const Eigen::Index p = dataset.cols() - 1;
    if (categorical) s.catvar = std::vector<int>{*categorical};
    for (int j = 0; j < p; ++j)
        if (!categorical || j != *categorical) s.scoring.imputation.non_categ_cols.push_back(j);
    s.scoring.imputation.catvar = s.catvar;
    s.scoring.imputation.has_NAs = dataset.leftCols(p).array().isNaN().any();
    s.scoring.imputation.stat_vals = stat_vals;
    s.scoring.YLB_root0 = dataset.col(p).minCoeff();
    s.scoring.YUB_root0 = dataset.col(p).maxCoeff();
    s.max_depth = max_depth;
    return s;
}

// What one search gave on a node, with what it printed.
struct SearchRun {
    std::optional<korva_free::tree::BestSplit> split;
    korva_free::tree::SplitSearchStats stats;
    std::string printed;
};

inline SearchRun run_fast(const korva_free::tree::SplitSettings& settings, const korva_free::tree::SortedIndex& sorted,
                          const Eigen::MatrixXd& dataset, const std::vector<Eigen::Index>& rows,
                          const Eigen::MatrixXd& reference, bool in_cv, int depth) {
    std::ostringstream notices;
    auto report = korva_free::tree::best_split_with_stats(
        settings,
        {.dataset = dataset, .rows = rows, .reference = reference, .sorted = sorted, .in_cv = in_cv, .depth = depth},
        notices);
    return {std::move(report.split), report.stats, notices.str()};
}

inline SearchRun run_reference(const korva_free::tree::SplitSettings& settings,
                               const korva_free::tree::SortedIndex& sorted, const Eigen::MatrixXd& dataset,
                               const std::vector<Eigen::Index>& rows, const Eigen::MatrixXd& reference, bool in_cv,
                               int depth) {
    std::ostringstream notices;
    auto split = korva_free::tree::best_split_reference(
        settings,
        {.dataset = dataset, .rows = rows, .reference = reference, .sorted = sorted, .in_cv = in_cv, .depth = depth},
        notices);
    return {std::move(split), {}, notices.str()};
}

}  // namespace korva_test

namespace korva_test {

// Both searches on the whole problem (the root), with a check that they agree; the fast one's run.
inline SearchRun both_searches(const SplitProblem& pr, int depth = 0) {
    const korva_free::tree::SortedIndex sorted = korva_free::tree::sorted_index(pr.dataset);
    const std::vector<Eigen::Index> rows = pr.all_rows();
    SearchRun fast = run_fast(pr.settings, sorted, pr.dataset, rows, pr.dataset, pr.inCV, depth);
    const SearchRun ref = run_reference(pr.settings, sorted, pr.dataset, rows, pr.dataset, pr.inCV, depth);
    EXPECT_EQ(fast.split.has_value(), ref.split.has_value());
    EXPECT_EQ(fast.printed, ref.printed);
    if (fast.split && ref.split) {
        EXPECT_EQ(fast.split->position, ref.split->position);
        EXPECT_EQ(fast.split->threshold, ref.split->threshold);
        EXPECT_EQ(fast.split->SSE_red, ref.split->SSE_red);
        EXPECT_EQ(fast.split->R2_left, ref.split->R2_left);
        EXPECT_EQ(fast.split->R2_right, ref.split->R2_right);
        EXPECT_EQ(fast.split->indices_left, ref.split->indices_left);
    }
    return fast;
}

// Uniform columns on [0, 1) and a target built from them by `target(row)`.
template <class Target>
SplitProblem generated(int n, int p, unsigned seed, Target target) {
    std::mt19937 gen(seed);
    const auto unit = [&] { return static_cast<double>(gen()) / 4294967296.0; };
    SplitProblem pr;
    pr.dataset.resize(n, p + 1);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < p; ++j) pr.dataset(i, j) = unit();
        pr.dataset(i, p) = 0.0;
    }
    for (int i = 0; i < n; ++i)
        pr.dataset(i, p) = target(Eigen::VectorXd(pr.dataset.row(i).head(p).transpose()), 0.2 * (unit() - 0.5));
    return pr;
}

// Settles the settings once the data are final (missing values filled with 0.5).
inline void settle(SplitProblem& pr, std::optional<int> categorical = std::nullopt, int max_depth = 3) {
    const Eigen::Index p = pr.dataset.cols() - 1;
    pr.settings = settings_for(pr.dataset, categorical,
                               Eigen::VectorXd::Constant(categorical ? p - 1 : p, 0.5), max_depth);
}

// Equal shapes and cells, a missing cell matching a missing cell.
inline bool same_cells(const Eigen::MatrixXd& a, const Eigen::MatrixXd& b) {
    if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
    return ((a.array() == b.array()) || (a.array().isNaN() && b.array().isNaN())).all();
}

inline void expect_same_split(const SearchRun& fast, const SearchRun& ref, const std::string& where) {
    ASSERT_EQ(fast.split.has_value(), ref.split.has_value()) << where;
    EXPECT_EQ(fast.printed, ref.printed) << where;
    EXPECT_LT(fast.stats.max_error_ratio, 1.0) << where;
    if (!ref.split) return;
    const korva_free::tree::BestSplit &f = *fast.split, &r = *ref.split;
    EXPECT_EQ(f.feature_index, r.feature_index) << where;
    EXPECT_EQ(f.split_type, r.split_type) << where;
    EXPECT_EQ(f.threshold, r.threshold) << where;
    EXPECT_EQ(f.SSE_red, r.SSE_red) << where;
    EXPECT_EQ(f.R2_left, r.R2_left) << where;
    EXPECT_EQ(f.R2_right, r.R2_right) << where;
    EXPECT_EQ(f.indices_left, r.indices_left) << where;
    EXPECT_EQ(f.indices_right, r.indices_right) << where;
    EXPECT_EQ(f.betas, r.betas) << where;
    EXPECT_TRUE(same_cells(f.dataset_left, r.dataset_left)) << where;
    EXPECT_TRUE(same_cells(f.dataset_right, r.dataset_right)) << where;
}

// Both searches at every node that growth would search down to the settings' max_depth, recursing on
// the reference's split; calls `visit(depth, reference_split)` at each node.
template <class Visit>
korva_free::tree::SplitSearchStats compare_down(const SplitProblem& pr, const std::string& name, Visit visit) {
    const korva_free::tree::SortedIndex sorted = korva_free::tree::sorted_index(pr.dataset);
    korva_free::tree::SplitSearchStats total;
    std::function<void(const Eigen::MatrixXd&, const std::vector<Eigen::Index>&, int, double)> grow =
        [&](const Eigen::MatrixXd& ds, const std::vector<Eigen::Index>& rows, int depth, double r2) {
            if (!(ds.rows() > 6 && depth < pr.settings.max_depth && r2 < pr.settings.stoppingR2)) return;
            const SearchRun fast = run_fast(pr.settings, sorted, ds, rows, pr.dataset, pr.inCV, depth);
            const SearchRun ref = run_reference(pr.settings, sorted, ds, rows, pr.dataset, pr.inCV, depth);
            total += fast.stats;
            expect_same_split(fast, ref, name + " depth " + std::to_string(depth));
            visit(depth, ref.split);
            if (!ref.split || !(ref.split->SSE_red > 0.0)) return;
            grow(ref.split->dataset_left, ref.split->indices_left, depth + 1, ref.split->R2_left);
            grow(ref.split->dataset_right, ref.split->indices_right, depth + 1, ref.split->R2_right);
        };
    grow(pr.dataset, pr.all_rows(), 0, 0.0);
    return total;
}

}  // namespace korva_test
