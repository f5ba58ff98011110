// The cross-validated elastic net (5 shuffled folds, seed 123, 50 penalties, l1_ratio 0.95,
// intercept) on the leaf-model problems of leaf_problems.hpp, with each path operation: coordinate
// descent as the estimator chooses it ('auto': the Gram variant on the folds when rows outnumber
// columns), coordinate descent on the residual, and the working set. The counter `alpha_idx` is the
// position of the chosen penalty, which a faster build must leave unchanged.
#include <benchmark/benchmark.h>

#include <string>

#include "leaf_problems.hpp"
#include "platform/learn/folds/folds.hpp"
#include "platform/learn/linear/enet_cv.hpp"

namespace {

using namespace korva_free::learn;

enum Variant { automatic = 0, residual = 1, working_set = 2 };

void BM_ElasticNetCV(benchmark::State& state) {
    const korva_bench::LeafProblem pr = korva_bench::make_leaf_problem(state.range(0), state.range(1));
    const Folds folds = kfold_shuffled(pr.X.rows(), 5, 123);
    ElasticNetCVOptions options{.l1_ratio = 0.95, .n_alphas = 50};
    const auto variant = static_cast<Variant>(state.range(2));
    if (variant == residual) options.precompute = false;
    if (variant == working_set) options.solver = PathSolver::working_set;
    Eigen::Index chosen = -1;
    for (auto _ : state) {
        ElasticNetCV model(options);
        model.fit(pr.X, pr.y, folds);
        benchmark::DoNotOptimize(model.coef_.data());
        for (Eigen::Index i = 0; i < model.alphas_.size(); ++i)
            if (model.alphas_(i) == model.alpha_) chosen = i;
    }
    state.counters["alpha_idx"] = static_cast<double>(chosen);
    static const char* const names[] = {"cd-auto", "cd-residual", "working-set"};
    state.SetLabel(std::string(names[variant]) + " n=" + std::to_string(state.range(0)) +
                   " p=" + std::to_string(state.range(1)));
}

BENCHMARK(BM_ElasticNetCV)
    ->ArgsProduct({{100, 1000}, {10}, {automatic}})
    ->ArgsProduct({{1000}, {50}, {automatic, residual, working_set}})
    ->ArgsProduct({{20000}, {20}, {automatic, residual, working_set}})
    ->ArgsProduct({{100000}, {50}, {automatic}})
    ->ArgsProduct({{200}, {1000}, {automatic, working_set}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
