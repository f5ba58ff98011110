// The explanation of one prediction in report mode (every section, the pie and the path diagram) on a
// depth-3 tree of random splits with scaled sparse linear leaves, trained on n = 5000 rows, at p = 8
// (every coalition enumerated) and p = 40 (sampled permutations). "Recorded" keeps the pie without
// rendering it, so it times the report's own work; "Png" also renders and writes the pie at 300 dpi.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <map>
#include <iostream>
#include <sstream>

#include "explain/explain.hpp"
#include "korva_free/korva_state.hpp"
#include "model/settings.hpp"
#include "platform/chart/back_end.hpp"
#include "prediction/make_prediction.hpp"
#include "prediction/predict2.hpp"
#include "support/random_tree.hpp"
#include "support/scoped_work_dir.hpp"

namespace {

constexpr Eigen::Index kRows = 5000;

struct BenchModel {
    korva_free::KORVASettings settings;
    korva_free::KORVAState state;
    Eigen::VectorXd profile;
};

BenchModel bench_model(Eigen::Index p) {
    BenchModel m{korva_free::model::settings_from({.max_depth = 3}), {}, {}};
    auto& s = m.state;
    s.root = korva_test::RandomTree(p, 2024).build(3);
    s.tree_depth = 3;
    s.p_root = static_cast<int>(p);
    s.n_root = static_cast<int>(kRows);
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    s.colnamesX = names;
    for (int j = 0; j < static_cast<int>(p); ++j) s.non_categ_cols.push_back(j);
    s.nameY = "y";
    s.YLB_root0 = -5.0;
    s.YUB_root0 = 5.0;
    const Eigen::MatrixXd X = korva_test::random_rows(kRows, p, 7);
    const Eigen::VectorXd fits = korva_free::prediction::predict2(m.settings, s, X);
    const Eigen::VectorXd y = fits + 0.1 * korva_test::random_rows(kRows, 1, 8).col(0);
    // Each row's leaf, and each leaf's training rows as growth leaves them.
    std::vector<std::int64_t> ids;
    std::map<int, std::vector<Eigen::Index>> rows_of;
    for (Eigen::Index i = 0; i < kRows; ++i) {
        const korva_free::Node& leaf = korva_free::prediction::find_leaf_node(s, Eigen::VectorXd(X.row(i).transpose()));
        ids.push_back(leaf.node_id);
        rows_of[leaf.node_id].push_back(i);
    }
    const std::function<void(korva_free::Node&)> attach = [&](korva_free::Node& n) {
        if (n.left) {
            attach(*n.left);
            attach(*n.right);
            return;
        }
        const std::vector<Eigen::Index>& rows = rows_of[n.node_id];
        n.X_node = X(rows, Eigen::all);
        n.n = static_cast<int>(rows.size());
        n.SSE = (y(rows) - fits(rows)).squaredNorm();
    };
    attach(*s.root);
    std::vector<korva_free::Column> columns{korva_free::Column::integer("Node_ID", ids)};
    for (Eigen::Index j = 0; j < p; ++j) columns.push_back(korva_free::Column::real(names[static_cast<std::size_t>(j)], X.col(j)));
    columns.push_back(korva_free::Column::real("y", y));
    columns.push_back(korva_free::Column::real("Y_hat", fits));
    s.df_Leaf_X_train_original_Y_Yhat = korva_free::Table(columns);
    s.Ymin_root = y.minCoeff();
    s.Ymax_root = y.maxCoeff();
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
        auto outcome = korva_free::explain::explain(m.settings, m.state, m.profile, {.mode = "report"});
        benchmark::DoNotOptimize(outcome);
        sink.str("");
    }
    std::cout.rdbuf(previous);
    bench.counters["p"] = static_cast<double>(bench.range(0));
}

void BM_ExplainReportRecorded(benchmark::State& bench) {
    korva_free::chart::RecordingBackEnd recorder;
    run_report(bench, &recorder);
}

void BM_ExplainReportPng(benchmark::State& bench) { run_report(bench, nullptr); }

}  // namespace

BENCHMARK(BM_ExplainReportRecorded)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExplainReportPng)->Arg(8)->Arg(40)->Unit(benchmark::kMillisecond);
