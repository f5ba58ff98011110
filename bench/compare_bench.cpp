// The comparison of two profiles in report mode (every section, the radar chart and the pies) on a
// fitted depth-3 tree (CV "none"), trained on n = 5000 rows, at p = 8 (every coalition enumerated)
// and p = 40 (sampled permutations). The profiles are the training rows at either end of the first
// split's feature, so they reach different leaves: the effects are Shapley differences and each
// profile is explained once. "Recorded" keeps the charts without rendering them, so it times the
// report's own work; "Png" also renders and writes them.
#include "report_bench.hpp"

namespace {

void run_report(benchmark::State& bench, korva_free::chart::StaticBackEnd* back_end) {
    korva_bench::BenchTree t = korva_bench::fitted_bench_tree(bench.range(0));
    const Eigen::Index f = t.model.root->feature_index.value_or(0);
    Eigen::Index lowest = 0, highest = 0;
    t.X.col(f).minCoeff(&lowest);
    t.X.col(f).maxCoeff(&highest);
    const Eigen::VectorXd x1 = t.X.row(lowest).transpose(), x2 = t.X.row(highest).transpose();
    korva_bench::time_report(bench, t.model, back_end, [&] { t.model.compare(x1, x2, {.mode = "report"}); });
}

void BM_CompareReportRecorded(benchmark::State& bench) {
    korva_free::chart::RecordingBackEnd recorder;
    run_report(bench, &recorder);
}

void BM_CompareReportPng(benchmark::State& bench) { run_report(bench, nullptr); }

}  // namespace

BENCHMARK(BM_CompareReportRecorded)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompareReportPng)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
