// The Shapley values of one profile on a fitted depth-3 tree (CV "none") at n = 10 000 training rows,
// p = 10 and p = 40: the key-factors section of the explanation in summary mode, which builds the
// explainer over the encoded training table and explains the profile (its text is a sentence).
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <sstream>

#include "explain/explanation_entry.hpp"
#include "explain/key_factors.hpp"
#include "explain/profile.hpp"
#include "korva_free/korva_regressor.hpp"
#include "support/random_tree.hpp"

namespace {

constexpr Eigen::Index kRows = 10000;

// y = sin(3·x0) + x1·x2 + the other predictors with small weights, plus noise.
korva_free::KORVARegressor fitted_tree(Eigen::Index p) {
    korva_free::KORVARegressor model({.max_depth = 3, .CV = "none", .verboseCV = 0});
    const Eigen::MatrixXd X = korva_test::random_rows(kRows, p, 7);
    const Eigen::VectorXd noise = korva_test::random_rows(kRows, 1, 8).col(0);
    Eigen::VectorXd y(kRows);
    for (Eigen::Index i = 0; i < kRows; ++i) {
        y(i) = std::sin(3.0 * X(i, 0)) + X(i, 1) * X(i, 2) + 0.3 * noise(i);
        for (Eigen::Index j = 3; j < p; ++j) y(i) += 0.05 * static_cast<double>(j % 5) * X(i, j);
    }
    model.fit(X, y);
    return model;
}

void BM_TreeShapleyValues(benchmark::State& bench) {
    std::ostringstream sink;
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());  // the public fit prints its report
    const korva_free::KORVARegressor model = fitted_tree(bench.range(0));
    std::cout.rdbuf(previous);
    const Eigen::VectorXd profile = korva_test::random_rows(1, bench.range(0), 9).row(0).transpose();
    const korva_free::explain::ExplainContext c = korva_free::explain::open_explanation(
        model, model, korva_free::explain::flatten_profile(profile), {.mode = "summary"}, sink);
    for (auto _ : bench) {
        auto key = korva_free::explain::key_factors(model, model, c);
        benchmark::DoNotOptimize(key->shap_vals.data());
        sink.str("");
    }
    bench.counters["p"] = static_cast<double>(bench.range(0));
    bench.counters["depth"] = static_cast<double>(model.tree_depth.value_or(-1));
}

}  // namespace

BENCHMARK(BM_TreeShapleyValues)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);
