// AdaLogitCV().fit with its defaults on a three-class problem, with every feature centred and with
// one feature shifted by 10^6: the solver's iteration count must not depend on the offset, so the
// two times should be close. The 12-row case is the smallest input the shift used to slow down.
#include <benchmark/benchmark.h>

#include <random>

#include "korva_free/ada_logit_cv.hpp"

namespace {

struct Problem {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// Four Gaussian features, labels 0, 1, 2 from two of them with some noise; `offset` is added to
// feature 2.
Problem make_problem(Eigen::Index n, double offset) {
    std::mt19937 gen(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    Problem pr{Eigen::MatrixXd(n, 4), Eigen::VectorXd(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < 4; ++j) pr.X(i, j) = normal(gen);
        const double score = pr.X(i, 0) - 0.7 * pr.X(i, 2) + 0.5 * normal(gen);
        pr.y(i) = score < -0.5 ? 0.0 : (score < 0.5 ? 1.0 : 2.0);
        pr.X(i, 2) += offset;
    }
    return pr;
}

void BM_AdaLogitCVFit(benchmark::State& state) {
    const Problem pr = make_problem(state.range(0), static_cast<double>(state.range(1)));
    for (auto _ : state) {
        korva_free::AdaLogitCV model;
        model.fit(pr.X, pr.y);
        benchmark::DoNotOptimize(model.coef_);
    }
    state.SetLabel("n=" + std::to_string(state.range(0)) + (state.range(1) ? " shifted by 1e6" : " centred"));
}

BENCHMARK(BM_AdaLogitCVFit)
    ->Args({2000, 0})
    ->Args({2000, 1000000})
    ->Args({12, 0})
    ->Args({12, 1000000})
    ->Unit(benchmark::kMillisecond);

}  // namespace
