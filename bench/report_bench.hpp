#pragma once
// What the report benchmarks share: a fitted depth-3 tree (CV "none") on n = 5000 random rows, and
// the timing loop of one report with standard output silenced, in a scratch working directory, with
// the charts recorded (a given back end) or rendered and written (none).
#include <benchmark/benchmark.h>

#include <cmath>
#include <iostream>
#include <optional>
#include <sstream>

#include "korva_free/korva_regressor.hpp"
#include "platform/chart/back_end.hpp"
#include "support/random_tree.hpp"
#include "support/scoped_work_dir.hpp"

namespace korva_bench {

constexpr Eigen::Index kReportRows = 5000;

struct BenchTree {
    korva_free::KORVARegressor model;
    Eigen::MatrixXd X;  // the training predictors
};

// y = sin(3·x0) + x1·x2 + the other predictors with small weights, plus noise: no depth explains it
// all, so growth reaches the depth asked.
inline BenchTree fitted_bench_tree(Eigen::Index p) {
    BenchTree t{korva_free::KORVARegressor({.max_depth = 3, .CV = "none", .verboseCV = 0}),
                korva_test::random_rows(kReportRows, p, 7)};
    const Eigen::VectorXd noise = korva_test::random_rows(kReportRows, 1, 8).col(0);
    Eigen::VectorXd y(kReportRows);
    for (Eigen::Index i = 0; i < kReportRows; ++i) {
        y(i) = std::sin(3.0 * t.X(i, 0)) + t.X(i, 1) * t.X(i, 2) + 0.3 * noise(i);
        for (Eigen::Index j = 3; j < p; ++j) y(i) += 0.05 * static_cast<double>(j % 5) * t.X(i, j);
    }
    std::ostringstream quiet;
    std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
    t.model.fit(t.X, y);
    std::cout.rdbuf(previous);
    return t;
}

// Times `report()` once per iteration; counters p and the tree's depth.
template <class Report>
void time_report(benchmark::State& bench, const korva_free::KORVARegressor& model,
                 korva_free::chart::StaticBackEnd* back_end, Report&& report) {
    korva_test::ScopedWorkDir dir;
    std::optional<korva_free::chart::ScopedStaticBackEnd> use;
    if (back_end) use.emplace(*back_end);
    std::ostringstream sink;
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : bench) {
        report();
        benchmark::DoNotOptimize(sink.str().size());
        sink.str("");
    }
    std::cout.rdbuf(previous);
    bench.counters["p"] = static_cast<double>(bench.range(0));
    bench.counters["depth"] = static_cast<double>(model.tree_depth.value_or(-1));
}

}  // namespace korva_bench
