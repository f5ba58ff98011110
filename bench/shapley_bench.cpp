// The Shapley explainer over a 100-row background with a cheap prediction function, so that the
// figures show the explainer's own cost: p = 8 and p = 10 enumerate every coalition (254 and 1022
// background copies), p = 40 samples 6 antithetic permutations (468 copies).
#include "platform/shapley/explainer.hpp"

#include <benchmark/benchmark.h>

#include <random>
#include <string>

namespace {

Eigen::MatrixXd random_rows(Eigen::Index n, Eigen::Index p, unsigned seed) {
    std::mt19937_64 gen(seed);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    Eigen::MatrixXd rows(n, p);
    for (Eigen::Index j = 0; j < p; ++j)
        for (Eigen::Index i = 0; i < n; ++i) rows(i, j) = unit(gen);
    return rows;
}

// A linear function with one interaction and a hinge: a few flops per cell.
Eigen::VectorXd cheap_prediction(const Eigen::MatrixXd& Z) {
    const Eigen::VectorXd w = Eigen::VectorXd::LinSpaced(Z.cols(), -1.0, 1.0);
    Eigen::VectorXd out = Z * w;
    out.array() += Z.col(0).array() * Z.col(1).array() + Z.col(2).array().max(0.0);
    return out;
}

void BM_ShapleyExplain(benchmark::State& state) {
    const Eigen::Index p = state.range(0);
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    const korva_free::shapley::Explainer explainer(cheap_prediction, random_rows(100, p, 1), names);
    const Eigen::VectorXd row = random_rows(1, p, 2).row(0).transpose();
    for (auto _ : state) {
        auto explanation = explainer.explain(row);
        benchmark::DoNotOptimize(explanation.values.data());
    }
    state.counters["p"] = static_cast<double>(p);
}

// Building the explainer: subsampling 5000 training rows and predicting the background once.
void BM_ShapleyBuild(benchmark::State& state) {
    const Eigen::Index p = state.range(0);
    const Eigen::MatrixXd training = random_rows(5000, p, 3);
    const std::vector<std::string> names(static_cast<std::size_t>(p), "x");
    for (auto _ : state) {
        const korva_free::shapley::Explainer explainer(cheap_prediction, training, names);
        benchmark::DoNotOptimize(explainer.base_value());
    }
}

}  // namespace

BENCHMARK(BM_ShapleyExplain)->Arg(8)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShapleyBuild)->Arg(8)->Arg(40)->Unit(benchmark::kMicrosecond);
