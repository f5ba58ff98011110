// The per-fit costs outside the split search on fit_problems.hpp's data (p = 11, 5 % missing values):
// the presorted index of the root matrix, a cross-validation fold's index (the first of five shuffled
// folds) sorted from its own matrix or filtered from the root's, and the robust scaler a leaf fits on
// its filled columns.
#include <benchmark/benchmark.h>

#include <map>

#include "fit_problems.hpp"
#include "korva_free/scaler.hpp"
#include "platform/learn/folds/folds.hpp"
#include "tree/sorted_index.hpp"

namespace {

constexpr int kFeatures = 11;

// Predictors and target, as the fit's working matrix holds them.
const Eigen::MatrixXd& dataset(Eigen::Index n, double missing) {
    static std::map<std::pair<Eigen::Index, double>, Eigen::MatrixXd> cache;
    auto it = cache.find({n, missing});
    if (it == cache.end()) {
        const korva_bench::FitData d = korva_bench::piecewise_linear_data(n, kFeatures, missing);
        Eigen::MatrixXd ds(n, kFeatures + 1);
        ds << d.X, d.y;
        it = cache.emplace(std::pair{n, missing}, std::move(ds)).first;
    }
    return it->second;
}

struct FoldProblem {
    std::vector<Eigen::Index> rows;
    Eigen::MatrixXd fold_ds;
};

FoldProblem first_fold(const Eigen::MatrixXd& ds) {
    const korva_free::learn::Fold fold = korva_free::learn::kfold_shuffled(ds.rows(), 5, 123).front();
    std::vector<Eigen::Index> rows(fold.first.begin(), fold.first.end());
    return {rows, ds(rows, Eigen::all)};
}

void BM_RootSortedIndex(benchmark::State& state) {
    const Eigen::MatrixXd& ds = dataset(state.range(0), 0.05);
    for (auto _ : state) benchmark::DoNotOptimize(korva_free::tree::sorted_index(ds));
}

void BM_FoldSortedIndex(benchmark::State& state, bool from_root) {
    const Eigen::MatrixXd& ds = dataset(state.range(0), 0.05);
    const korva_free::tree::SortedIndex root = korva_free::tree::sorted_index(ds);
    const FoldProblem fold = first_fold(ds);
    for (auto _ : state) {
        if (from_root)
            benchmark::DoNotOptimize(korva_free::tree::sorted_index_of_rows(root, fold.rows, fold.fold_ds));
        else
            benchmark::DoNotOptimize(korva_free::tree::sorted_index(fold.fold_ds));
    }
}

void BM_RobustScaler(benchmark::State& state) {
    const Eigen::MatrixXd X = dataset(state.range(0), 0.0).leftCols(kFeatures);
    for (auto _ : state) benchmark::DoNotOptimize(korva_free::fit_scaler(korva_free::ScalerKind::robust, X));
}

}  // namespace

BENCHMARK(BM_RootSortedIndex)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FoldSortedIndex, sorted, false)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FoldSortedIndex, from_root, true)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RobustScaler)->Arg(200)->Arg(2000)->Arg(50000)->Unit(benchmark::kMicrosecond);
