// Batch prediction of encoded rows (the path explanations, importance and cross-validation call)
// on a depth-4 tree of random splits with scaled sparse linear leaves, p = 10: rows per second
// without missing values, with missing values filled at the leaves, and through public prediction.
#include <benchmark/benchmark.h>

#include <sstream>

#include "korva_free/korva_state.hpp"
#include "model/settings.hpp"
#include "prediction/predict.hpp"
#include "prediction/batch_prediction.hpp"
#include "support/random_tree.hpp"

namespace {

constexpr Eigen::Index kRows = 100000;
constexpr Eigen::Index kPredictors = 10;

korva_free::KORVAState bench_state() {
    korva_free::KORVAState state;
    state.root = korva_test::RandomTree(kPredictors, 2024).build(4);
    state.p_root = static_cast<int>(kPredictors);
    state.stat_vals = Eigen::VectorXd::Zero(kPredictors);
    state.YLB_root0 = -2.0;
    state.YUB_root0 = 2.0;
    return state;
}

void run_batch(benchmark::State& bench, double missing_share, double psi) {
    const korva_free::KORVAState state = bench_state();
    const korva_free::KORVASettings settings =
        korva_free::model::settings_from({.max_depth = 4, .truncGlobal = true, .psi = psi});
    const Eigen::MatrixXd X = korva_test::random_rows(kRows, kPredictors, 7, missing_share);
    for (auto _ : bench) {
        Eigen::VectorXd y = korva_free::prediction::predict_encoded_rows(settings, state, X);
        benchmark::DoNotOptimize(y.data());
    }
    bench.SetItemsProcessed(bench.iterations() * kRows);  // items per second = rows per second
}

void BM_Predict2(benchmark::State& bench) { run_batch(bench, 0.0, 1.0); }
void BM_Predict2Blending(benchmark::State& bench) { run_batch(bench, 0.0, 0.1); }
void BM_Predict2Missing(benchmark::State& bench) { run_batch(bench, 0.1, 1.0); }

// Public prediction of the same matrix (OOD_info off): the rows are copied once more for encoding.
void BM_PublicPredict(benchmark::State& bench) {
    const korva_free::KORVAState state = bench_state();
    const korva_free::KORVASettings settings = korva_free::model::settings_from({.max_depth = 4});
    const Eigen::MatrixXd X = korva_test::random_rows(kRows, kPredictors, 7);
    std::ostringstream unread;  // OOD_info off: nothing is written
    for (auto _ : bench) {
        auto result = korva_free::prediction::predict(settings, state, X, unread);
        benchmark::DoNotOptimize(result);
    }
    bench.SetItemsProcessed(bench.iterations() * kRows);
}

}  // namespace

BENCHMARK(BM_Predict2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Predict2Blending)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Predict2Missing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PublicPredict)->Unit(benchmark::kMillisecond);
