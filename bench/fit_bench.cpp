// A whole fit without depth selection (CV "none", max_depth 4) on the piecewise-linear data of
// fit_problems.hpp at n = 2000, 10000 and 50000, p = 10. Run it with OPENBLAS_NUM_THREADS=1 for the
// one-core figure; split_search_bench gives the counters of the same growth's split searches.
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <sstream>

#include "fit_problems.hpp"
#include "korva_free/korva_regressor.hpp"

namespace {

const korva_bench::FitData& data(Eigen::Index n) {
    static std::map<Eigen::Index, korva_bench::FitData> cache;
    auto it = cache.find(n);
    if (it == cache.end()) it = cache.emplace(n, korva_bench::piecewise_linear_data(n)).first;
    return it->second;
}

void BM_FitDepth4(benchmark::State& state) {
    const korva_bench::FitData& d = data(state.range(0));
    std::ostringstream sink;
    std::streambuf* console = std::cout.rdbuf(sink.rdbuf());
    int leaves = 0;
    for (auto _ : state) {
        korva_free::KORVARegressor model({.max_depth = 4, .CV = "none", .verboseCV = 0});
        model.fit(d.X, d.y);
        leaves = model.num_leaves;
        sink.str("");
    }
    std::cout.rdbuf(console);
    state.counters["leaves"] = leaves;
}

}  // namespace

BENCHMARK(BM_FitDepth4)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(3);
BENCHMARK(BM_FitDepth4)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
