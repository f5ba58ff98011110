// turbosolve on the shapes its callers meet: small blocks of the split search (LU and Cholesky
// routes), larger normal-equation systems, and a very wide problem that goes straight to SVD least
// squares.
#include "korva_free/turbosolve.hpp"

#include <benchmark/benchmark.h>

#include <random>

namespace {

struct Problem {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

Problem make_problem(Eigen::Index n, Eigen::Index p) {
    std::mt19937_64 gen(123);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Problem pr{Eigen::MatrixXd(n, p), Eigen::VectorXd(n)};
    for (Eigen::Index j = 0; j < p; ++j)
        for (Eigen::Index i = 0; i < n; ++i) pr.X(i, j) = unit(gen);
    for (Eigen::Index i = 0; i < n; ++i) pr.y(i) = pr.X.row(i).sum() + 0.1 * unit(gen);
    return pr;
}

// As the split search calls it: intercept, automatic ridge, no SSE.
void BM_Turbosolve(benchmark::State& state) {
    const Problem pr = make_problem(state.range(0), state.range(1));
    for (auto _ : state) {
        auto result = korva_free::turbosolve(pr.X, pr.y, {.SSE = false});
        benchmark::DoNotOptimize(result.betas.data());
    }
    state.counters["n"] = static_cast<double>(state.range(0));
    state.counters["p"] = static_cast<double>(state.range(1));
}

void BM_TurbosolveWithSSE(benchmark::State& state) {
    const Problem pr = make_problem(state.range(0), state.range(1));
    for (auto _ : state) {
        auto result = korva_free::turbosolve(pr.X, pr.y);
        benchmark::DoNotOptimize(result.SSE);
    }
}

}  // namespace

BENCHMARK(BM_Turbosolve)
    ->Args({50, 3})      // k = 4: LU
    ->Args({200, 8})     // k = 9: LU
    ->Args({200, 9})     // k = 10: Cholesky
    ->Args({1000, 20})
    ->Args({5000, 50})
    ->Args({2000, 200})
    ->Args({2000, 1000})  // k = 1001: sampled automatic ridge
    ->Args({100, 3000})   // wide: SVD least squares
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TurbosolveWithSSE)->Args({1000, 20})->Args({5000, 50})->Unit(benchmark::kMicrosecond);
