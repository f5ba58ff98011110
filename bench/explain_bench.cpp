// The explanation of one prediction in report mode (every section, the pie and the path diagram) on a
// fitted depth-3 tree (CV "none"), trained on n = 5000 rows, at p = 8 (every coalition enumerated)
// and p = 40 (sampled permutations). "Recorded" keeps the pie without rendering it, so it times the
// report's own work; "Png" also renders and writes the pie at 300 dpi.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <sstream>

#include "korva_free/korva_regressor.hpp"
#include "platform/chart/back_end.hpp"
#include "support/random_tree.hpp"
#include "support/scoped_work_dir.hpp"

namespace {

constexpr Eigen::Index kRows = 5000;

struct BenchModel {
    korva_free::KORVARegressor model;
    Eigen::VectorXd profile;
};

// y = sin(3·x0) + x1·x2 + the other predictors with small weights, plus noise: no depth explains it
// all, so growth reaches the depth asked.
BenchModel bench_model(Eigen::Index p) {
    BenchModel m{korva_free::KORVARegressor({.max_depth = 3, .CV = "none", .verboseCV = 0}), {}};
    const Eigen::MatrixXd X = korva_test::random_rows(kRows, p, 7);
    const Eigen::VectorXd noise = korva_test::random_rows(kRows, 1, 8).col(0);
    Eigen::VectorXd y(kRows);
    for (Eigen::Index i = 0; i < kRows; ++i) {
        y(i) = std::sin(3.0 * X(i, 0)) + X(i, 1) * X(i, 2) + 0.3 * noise(i);
        for (Eigen::Index j = 3; j < p; ++j) y(i) += 0.05 * static_cast<double>(j % 5) * X(i, j);
    }
    std::ostringstream quiet;
    std::streambuf* previous = std::cout.rdbuf(quiet.rdbuf());
    m.model.fit(X, y);
    std::cout.rdbuf(previous);
    m.profile = korva_test::random_rows(1, p, 9).row(0).transpose();
    return m;
}

// Runs the report with standard output silenced.
void run_report(benchmark::State& bench, korva_free::chart::StaticBackEnd* back_end) {
    BenchModel m = bench_model(bench.range(0));
    korva_test::ScopedWorkDir dir;
    std::optional<korva_free::chart::ScopedStaticBackEnd> use;
    if (back_end) use.emplace(*back_end);
    std::ostringstream sink;
    std::streambuf* previous = std::cout.rdbuf(sink.rdbuf());
    for (auto _ : bench) {
        m.model.explain(m.profile, {.mode = "report"});
        benchmark::DoNotOptimize(m.model.SHAP_table);
        sink.str("");
    }
    std::cout.rdbuf(previous);
    bench.counters["p"] = static_cast<double>(bench.range(0));
    bench.counters["depth"] = static_cast<double>(m.model.tree_depth.value_or(-1));
}

void BM_ExplainReportRecorded(benchmark::State& bench) {
    korva_free::chart::RecordingBackEnd recorder;
    run_report(bench, &recorder);
}

void BM_ExplainReportPng(benchmark::State& bench) { run_report(bench, nullptr); }

}  // namespace

BENCHMARK(BM_ExplainReportRecorded)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplainReportPng)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
