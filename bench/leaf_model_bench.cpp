// One leaf of a tree: the leaf model alone (Sarvo with the default options on scaled columns, its
// truncation search over the 13 default candidates and the clipping), the truncation search alone,
// and the whole leaf (filling, robust scaling, the leaf model, description-length pruning, statistics)
// on n × 10 node matrices.
#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <sstream>
#include <string>

#include "tree/leaf_model.hpp"
#include "tree/leaf_recipe.hpp"

namespace {

using namespace korva_free;

constexpr Eigen::Index kColumns = 10;

// Gaussian columns, a sparse signal (every third column) and noise; target last.
Eigen::MatrixXd node_matrix(Eigen::Index n) {
    std::mt19937 gen(2024);
    std::normal_distribution<double> normal(0.0, 1.0);
    Eigen::MatrixXd ds(n, kColumns + 1);
    for (Eigen::Index j = 0; j < kColumns; ++j)
        for (Eigen::Index i = 0; i < n; ++i) ds(i, j) = normal(gen);
    for (Eigen::Index i = 0; i < n; ++i) {
        double y = 2.0 + normal(gen);
        for (Eigen::Index j = 0; j < kColumns; j += 3) y += (1.0 + 0.1 * static_cast<double>(j)) * ds(i, j);
        ds(i, kColumns) = y;
    }
    return ds;
}

tree::GrowthSettings settings() {
    tree::GrowthSettings s{};
    for (Eigen::Index j = 0; j < kColumns; ++j) s.colnamesX.push_back("x" + std::to_string(j));
    return s;
}

void BM_FitLeafModel(benchmark::State& state) {
    const Eigen::MatrixXd ds = node_matrix(state.range(0));
    const Scaler scaler = fit_scaler(ScalerKind::robust, ds.leftCols(kColumns));
    const Eigen::MatrixXd X = scaler.transform(ds.leftCols(kColumns));
    const Eigen::VectorXd Y = ds.col(kColumns);
    const tree::LeafSigmas sigmas = tree::get_leaf_sigmas(Y);
    const std::vector<double> list = tree::default_trunc_list(false);
    const tree::LeafModelSettings s{};
    for (auto _ : state) {
        tree::LeafFit fit = tree::fit_leaf_model(s, list, X, Y, sigmas, scaler, std::nullopt, 1e-4);
        benchmark::DoNotOptimize(fit.leaf_SSE);
    }
    state.SetLabel("n=" + std::to_string(state.range(0)) + " p=10");
}

void BM_TruncationSearch(benchmark::State& state) {
    const Eigen::MatrixXd ds = node_matrix(state.range(0));
    const Eigen::VectorXd Y = ds.col(kColumns);
    const Eigen::VectorXd Y_hat = 1.2 * Y.array() - 0.4;
    const tree::LeafSigmas sigmas = tree::get_leaf_sigmas(Y);
    const std::vector<double> list = tree::default_trunc_list(false);
    for (auto _ : state) benchmark::DoNotOptimize(tree::truncation_constant({}, list, 3, sigmas, Y, Y_hat));
    state.SetLabel("n=" + std::to_string(state.range(0)) + " 13 candidates");
}

void BM_BuildLeaf(benchmark::State& state) {
    const Eigen::MatrixXd ds = node_matrix(state.range(0));
    std::vector<Eigen::Index> rows(static_cast<std::size_t>(ds.rows()));
    std::iota(rows.begin(), rows.end(), Eigen::Index{0});
    const tree::GrowthSettings s = settings();
    std::ostringstream notes;
    for (auto _ : state) {
        auto leaf = tree::build_leaf(s, ds, rows, /*in_cv=*/false, 2, 1, notes);
        benchmark::DoNotOptimize(leaf->SSE);
    }
    state.SetLabel("n=" + std::to_string(state.range(0)) + " p=10");
}

BENCHMARK(BM_FitLeafModel)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TruncationSearch)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildLeaf)->Arg(200)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
