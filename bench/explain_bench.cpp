// The explanation of one prediction in report mode (every section, the pie and the path diagram) on a
// fitted depth-3 tree (CV "none"), trained on n = 5000 rows, at p = 8 (every coalition enumerated)
// and p = 40 (sampled permutations). "Recorded" keeps the pie without rendering it, so it times the
// report's own work; "Png" also renders and writes the pie at 300 dpi.
#include "report_bench.hpp"

namespace {

void run_report(benchmark::State& bench, korva_free::chart::StaticBackEnd* back_end) {
    korva_bench::BenchTree t = korva_bench::fitted_bench_tree(bench.range(0));
    const Eigen::VectorXd profile = korva_test::random_rows(1, bench.range(0), 9).row(0).transpose();
    korva_bench::time_report(bench, t.model, back_end, [&] {
        t.model.explain(profile, {.mode = "report"});
        benchmark::DoNotOptimize(t.model.SHAP_table);
    });
}

void BM_ExplainReportRecorded(benchmark::State& bench) {
    korva_free::chart::RecordingBackEnd recorder;
    run_report(bench, &recorder);
}

void BM_ExplainReportPng(benchmark::State& bench) { run_report(bench, nullptr); }

}  // namespace

BENCHMARK(BM_ExplainReportRecorded)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplainReportPng)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
