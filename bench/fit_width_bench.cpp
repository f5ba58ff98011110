// The fit at realistic widths, on fit_problems.hpp's piecewise-linear data (five informative
// predictors, the others noise), one iteration per case, console output discarded:
//   BM_DefaultFit/n/p/missing‰  KORVARegressor().fit with every default: p = 10, 20, 40, 100 at
//                               n = 10 000 without missing values, p = 10 at n = 50 000 with 5 %;
//   BM_OneSplitFit/n/p          a depth-1 fit (max_depth 1, CV "none") at n = 50 000 … 400 000, p = 20.
// Run with OPENBLAS_NUM_THREADS=1 for the one-core figures, and --benchmark_filter to pick cases.
//
// The counters are those of the final tree's split searches, replayed after the timed fit on the
// fitted model's own settings, root matrix and sorted index (the searches of the cross-validation
// folds are not reachable from outside the fit): `candidates` admissible thresholds, `skipped` of
// them settled by the bounds of their sides without a fit, `solved_share` the share that needed one,
// `side_fits` sides solved from their moments, `checkpoints` of those fitted exactly to bound the
// following ones. The replay must choose the fitted tree's splits, or the case fails.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <sstream>
#include <tuple>
#include <utility>

#include "fit_problems.hpp"
#include "korva_free/korva_regressor.hpp"
#include "tree/growth_settings.hpp"
#include "tree/split_search_fast.hpp"

namespace {

using korva_free::KORVARegressor;
using korva_free::Node;
using korva_free::tree::SplitSearchStats;

const korva_bench::FitData& data(Eigen::Index n, int p, double missing) {
    static std::map<std::tuple<Eigen::Index, int, double>, korva_bench::FitData> cache;
    const auto key = std::tuple{n, p, missing};
    auto it = cache.find(key);
    if (it == cache.end()) it = cache.emplace(key, korva_bench::piecewise_linear_data(n, p, missing)).first;
    return it->second;
}

// The final tree's growth again, node by node as the fit grew it, with the fast search's counters.
struct FinalTreeReplay {
    korva_free::tree::SplitSettings settings;
    korva_free::tree::SortedIndex sorted;
    Eigen::MatrixXd ref_ds;
    int min_samples_split;
    SplitSearchStats stats{};
    std::ostringstream notices{};

    // True when the node and its subtree split as `node` does.
    bool grow(const Node& node, const Eigen::MatrixXd& ds, const std::vector<Eigen::Index>& rows, int depth,
              double R2) {
        const bool attempt = ds.rows() > min_samples_split && depth < settings.max_depth && R2 < settings.stoppingR2;
        std::optional<korva_free::tree::BestSplit> split;
        if (attempt) {
            auto report = korva_free::tree::best_split_with_stats(
                settings,
                {.dataset = ds, .rows = rows, .reference = ref_ds, .sorted = sorted, .in_cv = false, .depth = depth},
                notices);
            stats += report.stats;
            split = std::move(report.split);
        }
        const bool splits = split && split->SSE_red > 0.0;
        if (!splits) return !node.left;
        if (!node.left || node.feature_index != split->feature_index || node.threshold != split->threshold ||
            node.split_type != split->split_type)
            return false;
        return grow(*node.left, split->dataset_left, split->indices_left, depth + 1, split->R2_left) &&
               grow(*node.right, split->dataset_right, split->indices_right, depth + 1, split->R2_right);
    }
};

// The replayed counters of `model`'s final tree; false when the replay chose another tree.
bool replay_final_tree(const KORVARegressor& model, const korva_bench::FitData& d, SplitSearchStats& stats) {
    if (!model.root || model.tree_depth.value_or(0) == 0) return true;
    const korva_free::tree::GrowthSettings growth = korva_free::tree::growth_settings(model, model);
    FinalTreeReplay replay{.settings = korva_free::tree::split_settings(growth),
                           .sorted = model.sorted_ix_dict,
                           .ref_ds = Eigen::MatrixXd(d.X.rows(), d.X.cols() + 1),
                           .min_samples_split = growth.min_samples_split};
    replay.ref_ds << d.X, d.y;
    const bool same = replay.grow(*model.root, replay.ref_ds, model.row_indices, 0, 0.0);
    stats = replay.stats;
    return same;
}

void report(benchmark::State& state, const KORVARegressor& model, const SplitSearchStats& stats) {
    state.counters["depth"] = model.tree_depth.value_or(-1);
    state.counters["leaves"] = model.num_leaves;
    state.counters["candidates"] = static_cast<double>(stats.candidates);
    state.counters["skipped"] = static_cast<double>(stats.skipped);
    state.counters["solved_share"] =
        stats.candidates > 0 ? 1.0 - static_cast<double>(stats.skipped) / static_cast<double>(stats.candidates) : 0.0;
    state.counters["side_fits"] = static_cast<double>(stats.side_fits);
    state.counters["checkpoints"] = static_cast<double>(stats.checkpoints);
}

void run_fit(benchmark::State& state, const korva_free::KORVAOptions& options, const korva_bench::FitData& d) {
    std::optional<KORVARegressor> model;
    for (auto _ : state) {
        model.emplace(options);
        std::cout.setstate(std::ios::badbit);
        model->fit(d.X, d.y);
        std::cout.clear();
    }
    SplitSearchStats stats;
    if (!replay_final_tree(*model, d, stats)) state.SkipWithError("the replayed final tree differs from the fitted one");
    report(state, *model, stats);
}

void BM_DefaultFit(benchmark::State& state) {
    run_fit(state, {}, data(state.range(0), static_cast<int>(state.range(1)), static_cast<double>(state.range(2)) / 1000.0));
}

void BM_OneSplitFit(benchmark::State& state) {
    run_fit(state, {.max_depth = 1, .CV = "none"}, data(state.range(0), static_cast<int>(state.range(1)), 0.0));
}

}  // namespace

BENCHMARK(BM_DefaultFit)
    ->ArgNames({"n", "p", "missing_permille"})
    ->Args({10000, 10, 0})
    ->Args({10000, 20, 0})
    ->Args({10000, 40, 0})
    ->Args({10000, 100, 0})
    ->Args({50000, 10, 50})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
BENCHMARK(BM_OneSplitFit)
    ->ArgNames({"n", "p"})
    ->Args({50000, 20})
    ->Args({100000, 20})
    ->Args({200000, 20})
    ->Args({400000, 20})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);
