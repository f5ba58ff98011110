// Sarvo().fit with its defaults (relaxed lasso, 5 folds, 50 penalties x 11 relaxation factors) on the
// leaf-model problems of leaf_problems.hpp: the small ones a tree's leaves fit thousands of times
// (n = 20 ... 2000, p <= 20), where per-call overheads count, and large tall and wide ones. The
// counters `lambda_idx` and `theta` are the chosen penalty position and relaxation factor, which a
// faster build must leave unchanged.
#include <benchmark/benchmark.h>

#include <string>

#include "korva_free/sarvo.hpp"
#include "leaf_problems.hpp"

namespace {

void BM_SarvoFit(benchmark::State& state) {
    const korva_bench::LeafProblem pr = korva_bench::make_leaf_problem(state.range(0), state.range(1));
    korva_free::Sarvo model;
    for (auto _ : state) {
        model = korva_free::Sarvo();
        model.fit(pr.X, pr.y);
        benchmark::DoNotOptimize(model.coef_);
    }
    state.counters["lambda_idx"] = static_cast<double>(model.lambda_star_idx_.value_or(-1));
    state.counters["theta"] = model.theta_star_.value_or(-1.0);
    state.SetLabel("n=" + std::to_string(state.range(0)) + " p=" + std::to_string(state.range(1)));
}

BENCHMARK(BM_SarvoFit)
    ->Args({20, 3})
    ->Args({50, 5})
    ->Args({200, 10})
    ->Args({2000, 20})
    ->Args({20000, 20})
    ->Args({200000, 20})
    ->Args({10000, 200})
    ->Unit(benchmark::kMillisecond);

}  // namespace
