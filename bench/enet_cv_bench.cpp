// The cross-validated elastic-net path (5 shuffled folds, 50 penalties, l1_ratio 0.95, intercept) on
// two tall problems, with each path operation: coordinate descent with its Gram variant (the default
// when rows outnumber columns), coordinate descent on the residual (no Gram matrix), and the working
// set; and on one wide problem, where the working set is the solver of choice.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "platform/learn/folds/folds.hpp"
#include "platform/learn/linear/enet_cv.hpp"

namespace {

using namespace korva_free::learn;

struct Problem {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// Correlated Gaussian columns with offsets and a sparse signal on every fourth column.
Problem make_problem(Eigen::Index n, Eigen::Index p) {
    std::mt19937 gen(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    Problem pr{Eigen::MatrixXd(n, p), Eigen::VectorXd(n)};
    Eigen::VectorXd latent(n);
    for (Eigen::Index i = 0; i < n; ++i) latent[i] = normal(gen);
    for (Eigen::Index j = 0; j < p; ++j) {
        const double offset = normal(gen);
        for (Eigen::Index i = 0; i < n; ++i) pr.X(i, j) = normal(gen) + 0.5 * latent[i] + offset;
    }
    Eigen::VectorXd beta = Eigen::VectorXd::Zero(p);
    for (Eigen::Index j = 0; j < p; j += 4) beta[j] = (j % 8 == 0 ? 1.5 : -1.0);
    for (Eigen::Index i = 0; i < n; ++i) pr.y[i] = pr.X.row(i).dot(beta) + 3.0 + 2.0 * normal(gen);
    return pr;
}

enum Variant { gram = 0, residual = 1, working_set = 2 };

void BM_ElasticNetCV(benchmark::State& state) {
    const Problem pr = make_problem(state.range(0), state.range(1));
    const Folds folds = kfold_shuffled(pr.X.rows(), 5, 123);
    ElasticNetCVOptions options{.l1_ratio = 0.95, .n_alphas = 50};
    const auto variant = static_cast<Variant>(state.range(2));
    if (variant == residual) options.precompute = false;
    if (variant == working_set) options.solver = PathSolver::working_set;
    for (auto _ : state) {
        ElasticNetCV model(options);
        model.fit(pr.X, pr.y, folds);
        benchmark::DoNotOptimize(model.coef_.data());
    }
    static const char* const names[] = {"cd-gram", "cd-residual", "working-set"};
    state.SetLabel(std::string(names[variant]) + " n=" + std::to_string(state.range(0)) +
                   " p=" + std::to_string(state.range(1)));
}

BENCHMARK(BM_ElasticNetCV)
    ->ArgsProduct({{1000}, {50}, {gram, residual, working_set}})
    ->ArgsProduct({{20000}, {20}, {gram, residual, working_set}})
    ->ArgsProduct({{200}, {1000}, {residual, working_set}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
