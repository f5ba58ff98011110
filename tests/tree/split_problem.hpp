#pragma once
// Node problems for the split-search tests: a data set with its settings, the reference matrix and its
// presorted index, and the two searches run side by side on the same node.
#include <Eigen/Core>
#include <iostream>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tree/growth.hpp"
#include "tree/split_search.hpp"
#include "tree/split_search_fast.hpp"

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

class CaptureCout {
public:
    CaptureCout() : previous_(std::cout.rdbuf(buffer_.rdbuf())) {}
    ~CaptureCout() { std::cout.rdbuf(previous_); }
    CaptureCout(const CaptureCout&) = delete;
    CaptureCout& operator=(const CaptureCout&) = delete;
    std::string text() const { return buffer_.str(); }

private:
    std::ostringstream buffer_;
    std::streambuf* previous_;
};

inline SearchRun run_fast(const korva_free::tree::SplitSettings& settings, const korva_free::tree::SortedIndex& sorted,
                          const Eigen::MatrixXd& dataset, const std::vector<Eigen::Index>& rows,
                          const Eigen::MatrixXd& ref_ds, bool inCV, int depth) {
    CaptureCout capture;
    auto report = korva_free::tree::best_split_with_stats(settings, sorted, dataset, static_cast<int>(dataset.cols()) - 1,
                                                          rows, ref_ds, inCV, depth);
    return {std::move(report.split), report.stats, capture.text()};
}

inline SearchRun run_reference(const korva_free::tree::SplitSettings& settings,
                               const korva_free::tree::SortedIndex& sorted, const Eigen::MatrixXd& dataset,
                               const std::vector<Eigen::Index>& rows, const Eigen::MatrixXd& ref_ds, bool inCV,
                               int depth) {
    CaptureCout capture;
    auto split = korva_free::tree::best_split_reference(settings, sorted, dataset, static_cast<int>(dataset.cols()) - 1,
                                                        rows, ref_ds, inCV, depth);
    return {std::move(split), {}, capture.text()};
}

}  // namespace korva_test
