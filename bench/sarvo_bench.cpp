// Sarvo().fit with its defaults (relaxed lasso, 5 folds, 50 penalties x 11 relaxation factors) on
// tall problems of growing size.
#include <benchmark/benchmark.h>

#include <random>

#include "korva_free/sarvo.hpp"

namespace {

struct Problem {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// Correlated-free Gaussian columns and a sparse signal: a third of the columns matter.
Problem make_problem(Eigen::Index n, Eigen::Index p) {
    std::mt19937 gen(2024);
    std::normal_distribution<double> normal(0.0, 1.0);
    Problem pr{Eigen::MatrixXd(n, p), Eigen::VectorXd(n)};
    for (Eigen::Index j = 0; j < p; ++j)
        for (Eigen::Index i = 0; i < n; ++i) pr.X(i, j) = normal(gen);
    Eigen::VectorXd beta = Eigen::VectorXd::Zero(p);
    for (Eigen::Index j = 0; j < p; j += 3) beta(j) = (j % 2 == 0 ? 1.0 : -1.0) * (1.0 + 0.1 * static_cast<double>(j));
    for (Eigen::Index i = 0; i < n; ++i) pr.y(i) = pr.X.row(i).dot(beta) + 2.0 + normal(gen);
    return pr;
}

void BM_SarvoFit(benchmark::State& state) {
    const Problem pr = make_problem(state.range(0), state.range(1));
    for (auto _ : state) {
        korva_free::Sarvo model;
        model.fit(pr.X, pr.y);
        benchmark::DoNotOptimize(model.coef_);
    }
    state.SetLabel("n=" + std::to_string(state.range(0)) + " p=" + std::to_string(state.range(1)));
}

BENCHMARK(BM_SarvoFit)->Args({200, 10})->Args({2000, 20})->Args({20000, 20})->Unit(benchmark::kMillisecond);

}  // namespace
