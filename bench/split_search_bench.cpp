// The split search of the tree on a step target y = 10·[x0 > 0.5] + x1 + noise with ten predictors
// (5 % missing values in two of them): the root search and the searches of a depth-3 growth, the
// straightforward reference (fits from scratch) against the fast search (running side moments); and
// the searches of fit_bench's depth-4 growth on its piecewise-linear data. The counters give the share
// of fitted sides that needed the residual pass over their rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <numeric>
#include <random>
#include <sstream>

#include "fit_problems.hpp"
#include "tree/split_search.hpp"
#include "tree/split_search_fast.hpp"

namespace {

using korva_free::tree::BestSplit;
using korva_free::tree::SplitSearchStats;
using korva_free::tree::SplitSettings;

// Predictors fill columns 0 to 9 of every reference matrix and the target sits in column 10, so
// this number is also the target's column index.
constexpr int kFeatures = 10;

// The matrix, the index built from it and the settings belong together: changing ref_ds afterwards
// would leave sorted and the target bounds describing other data. The rows run from 0 to n - 1,
// the root node's selection.
struct Problem {
    Eigen::MatrixXd ref_ds;
    korva_free::tree::SortedIndex sorted;
    SplitSettings settings;
    std::vector<Eigen::Index> rows;
};

// The generator's seed is fixed, so the reference and the fast search meet identical data at a
// given n.
Problem step_problem(Eigen::Index n) {
    std::mt19937_64 gen(123);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.3);
    Problem pr;
    pr.ref_ds.resize(n, kFeatures + 1);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (int j = 0; j < kFeatures; ++j) pr.ref_ds(i, j) = unit(gen);
        // The comparison counts as 0 or 1: x0 = 0.7 and x1 = 0.2 give 10.2 before noise, x0 = 0.3
        // gives 0.2.
        pr.ref_ds(i, kFeatures) = 10.0 * (pr.ref_ds(i, 0) > 0.5) + pr.ref_ds(i, 1) + noise(gen);
    }
    Eigen::VectorXd stat_vals(kFeatures);
    for (int j = 0; j < kFeatures; ++j) stat_vals(j) = 0.5;
    // Blanked only after the target is computed, and in columns the target does not use, so y
    // holds no NaN and its bounds below are finite.
    for (int j : {2, 3})
        for (Eigen::Index i = 0; i < n; ++i)
            if (unit(gen) < 0.05) pr.ref_ds(i, j) = std::nan("");
    // Must follow the blanking, so that the index is taken from the same matrix the searches get
    // as their reference.
    pr.sorted = korva_free::tree::sorted_index(pr.ref_ds);
    pr.settings.max_depth = 3;
    pr.settings.scoring.verboseCV = 0;
    pr.settings.scoring.imputation.has_NAs = true;
    pr.settings.scoring.imputation.stat_vals = stat_vals;
    pr.settings.scoring.YLB_root0 = pr.ref_ds.col(kFeatures).minCoeff();
    pr.settings.scoring.YUB_root0 = pr.ref_ds.col(kFeatures).maxCoeff();
    pr.rows.resize(static_cast<std::size_t>(n));
    std::iota(pr.rows.begin(), pr.rows.end(), Eigen::Index{0});
    return pr;
}

// fit_bench's data, missing values filled with the column medians as a fit fills them.
Problem piecewise_problem(Eigen::Index n) {
    const korva_bench::FitData d = korva_bench::piecewise_linear_data(n);
    Problem pr;
    pr.ref_ds.resize(n, kFeatures + 1);
    // The comma initializer has to fill all eleven columns exactly, so the generated X must have n
    // rows and kFeatures columns.
    pr.ref_ds << d.X, d.y;
    Eigen::VectorXd stat_vals(kFeatures);
    for (int j = 0; j < kFeatures; ++j) {
        std::vector<double> present;
        // NaN is left out because it has no consistent order under <, which std::sort requires.
        for (Eigen::Index i = 0; i < n; ++i)
            if (!std::isnan(d.X(i, j))) present.push_back(d.X(i, j));
        std::sort(present.begin(), present.end());
        const std::size_t h = present.size() / 2;
        // Five present values give h = 2 and the middle one, present[2]; four also give h = 2 and
        // the mean of present[1] and present[2].
        stat_vals(j) = present.size() % 2 ? present[h] : 0.5 * (present[h - 1] + present[h]);
        pr.settings.scoring.imputation.non_categ_cols.push_back(j);
    }
    pr.sorted = korva_free::tree::sorted_index(pr.ref_ds);
    pr.settings.max_depth = 4;
    pr.settings.scoring.verboseCV = 0;
    pr.settings.scoring.imputation.has_NAs = true;
    pr.settings.scoring.imputation.stat_vals = stat_vals;
    pr.settings.scoring.YLB_root0 = d.y.minCoeff();
    pr.settings.scoring.YUB_root0 = d.y.maxCoeff();
    pr.rows.resize(static_cast<std::size_t>(n));
    std::iota(pr.rows.begin(), pr.rows.end(), Eigen::Index{0});
    return pr;
}

// Builds each problem once per size and kind, so repeated calls of a benchmark function do not
// regenerate it. The returned reference stays valid as more problems are added, since std::map
// does not move its elements on insertion.
const Problem& problem(Eigen::Index n, bool piecewise = false) {
    static std::map<std::pair<Eigen::Index, bool>, Problem> cache;
    auto it = cache.find({n, piecewise});
    if (it == cache.end()) it = cache.emplace(std::pair{n, piecewise}, piecewise ? piecewise_problem(n) : step_problem(n)).first;
    return it->second;
}

// Wraps either search behind one call and accumulates its counts, so grow does not need to know
// which one it drives. The counts cover everything since construction.
struct Search {
    bool fast;
    SplitSearchStats stats{};
    int nodes = 0;
    std::ostringstream notices{};  // verboseCV is 0: stays empty

    std::optional<BestSplit> operator()(const Problem& pr, const Eigen::MatrixXd& ds,
                                        const std::vector<Eigen::Index>& rows, int depth) {
        // Counts searches, including those that find no split; nodes that grow stops before
        // searching are not counted.
        ++nodes;
        const korva_free::tree::NodeRows node{
            .dataset = ds, .rows = rows, .reference = pr.ref_ds, .sorted = pr.sorted, .in_cv = false, .depth = depth};
        if (!fast) return korva_free::tree::best_split_reference(pr.settings, node, notices);
        auto report = korva_free::tree::best_split_with_stats(pr.settings, node, notices);
        stats += report.stats;
        // A member of a local object is not moved implicitly on return; without the move, the
        // split and its child matrices would be copied inside the timed region.
        return std::move(report.split);
    }
};

// The searches growth makes down to the problem's depth (min_samples_split 6, stoppingR2 0.95).
void grow(Search& search, const Problem& pr, const Eigen::MatrixXd& ds, const std::vector<Eigen::Index>& rows,
          int depth, double r2) {
    // Written as a negated conjunction so that a NaN r2 also stops growth. With max_depth 3 only
    // depths 0, 1 and 2 are searched, at most 1 + 2 + 4 = 7 searches.
    if (!(ds.rows() > 6 && depth < pr.settings.max_depth && r2 < pr.settings.stoppingR2)) return;
    std::optional<BestSplit> split = search(pr, ds, rows, depth);
    if (!split || !(split->SSE_red > 0.0)) return;
    // The child matrices and row lists belong to split, which outlives both recursive calls, so
    // passing them by reference is sound.
    grow(search, pr, split->dataset_left, split->indices_left, depth + 1, split->R2_left);
    grow(search, pr, split->dataset_right, split->indices_right, depth + 1, split->R2_right);
}

// Receives the search of the last iteration, so the counters describe a single run and do not grow
// with the iteration count.
void report(benchmark::State& state, const Search& search) {
    state.counters["nodes"] = search.nodes;
    // The reference search collects no statistics, so only its node count is published.
    if (!search.fast) return;
    state.counters["candidates"] = static_cast<double>(search.stats.candidates);
    // 30 passes over 120 fitted sides give 0.25; the guard avoids dividing by zero when no side
    // was fitted.
    state.counters["pass_share"] = search.stats.side_fits > 0
                                       ? static_cast<double>(search.stats.residual_passes) / search.stats.side_fits
                                       : 0.0;
    state.counters["pass_rows"] = static_cast<double>(search.stats.pass_rows);
    state.counters["turbosolve_sides"] = static_cast<double>(search.stats.exact_sides);
    state.counters["rescored"] = static_cast<double>(search.stats.exact_candidates);
}

void BM_RootSearch(benchmark::State& state, bool fast) {
    // Fetched before the loop, which keeps data generation and sorting out of the timing.
    const Problem& pr = problem(state.range(0));
    Search search{fast};
    for (auto _ : state) {
        search = Search{fast};
        auto split = search(pr, pr.ref_ds, pr.rows, 0);
        benchmark::DoNotOptimize(split);
    }
    report(state, search);
}

void BM_Depth3Growth(benchmark::State& state, bool fast) {
    const Problem& pr = problem(state.range(0));
    Search search{fast};
    for (auto _ : state) {
        // A fresh search per iteration keeps the counts from adding up across iterations.
        search = Search{fast};
        // The root starts with an r2 of 0, as nothing is explained yet.
        grow(search, pr, pr.ref_ds, pr.rows, 0, 0.0);
    }
    report(state, search);
}

// Uses the fast search only; depth 4 allows at most 15 searches.
void BM_Depth4PiecewiseGrowth(benchmark::State& state) {
    const Problem& pr = problem(state.range(0), true);
    Search search{true};
    for (auto _ : state) {
        search = Search{true};
        grow(search, pr, pr.ref_ds, pr.rows, 0, 0.0);
    }
    report(state, search);
}

}  // namespace

// The reference search is held to one iteration, so its time is a single measurement, not an
// average; the 100000-row size is run with the fast search alone.
BENCHMARK_CAPTURE(BM_RootSearch, reference, false)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_RootSearch, fast, true)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Depth3Growth, reference, false)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_CAPTURE(BM_Depth3Growth, fast, true)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Depth4PiecewiseGrowth)->Arg(2000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
