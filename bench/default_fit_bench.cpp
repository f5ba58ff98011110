// KORVARegressor().fit with every default (progressive cross-validation over the automatic depth
// list, then the final tree) on a piecewise-linear target with four regimes, 10 predictors and 5 %
// missing predictor values. Console output is discarded while it runs.
#include <benchmark/benchmark.h>

#include <iostream>
#include <sstream>

#include "korva_free/korva_regressor.hpp"
#include "support/piecewise_data.hpp"

namespace {

void BM_DefaultFit(benchmark::State& state) {
    const Eigen::MatrixXd ds = korva_test::with_missing_values(
        korva_test::regression_dataset(state.range(0), 10, korva_test::Target::piecewise, 7), 0.05);
    const Eigen::MatrixXd X = ds.leftCols(10);
    const Eigen::VectorXd y = ds.col(10);
    std::ostringstream sink;
    std::streambuf* const console = std::cout.rdbuf(sink.rdbuf());
    int depth = 0;
    for (auto _ : state) {
        korva_free::KORVARegressor model;
        model.fit(X, y);
        depth = model.max_depth.value_or(-1);
        sink.str({});
    }
    std::cout.rdbuf(console);
    state.SetLabel("n=" + std::to_string(state.range(0)) + " p=10 depth=" + std::to_string(depth));
}

BENCHMARK(BM_DefaultFit)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
