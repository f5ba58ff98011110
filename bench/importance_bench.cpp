// Direct and systemic importance at n = 10000 rows and p = 20 features on a depth-3 tree evaluated
// by the model's batch prediction: a hand-built tree of random splits (all three split types) with
// sparse linear leaves, standing in for a fitted model until training grows one. Half of the
// features come in correlated pairs, so systemic importance propagates. With τ from the permutation
// null, systemic importance recomputes the standardisation (two Spearman matrices of 20 columns) on
// every call; with a fixed τ it reuses it. The last benchmark times the 20 batch predictions alone.
#include <benchmark/benchmark.h>

#include <random>

#include "korva_free/feature_importance.hpp"
#include "korva_free/korva_state.hpp"
#include "model/settings.hpp"
#include "prediction/batch_prediction.hpp"
#include "support/random_tree.hpp"

namespace {

constexpr Eigen::Index kRows = 10000;
constexpr Eigen::Index kFeatures = 20;

Eigen::MatrixXd correlated_rows(unsigned seed) {
    std::mt19937_64 gen(seed);
    std::normal_distribution<double> normal;
    Eigen::MatrixXd X(kRows, kFeatures);
    for (Eigen::Index i = 0; i < kRows; ++i)
        for (Eigen::Index j = 0; j < kFeatures; ++j)
            X(i, j) = j % 2 == 1 && j < 10 ? 0.8 * X(i, j - 1) + 0.6 * normal(gen) : normal(gen);
    return X;
}

// The fitted state of a depth-3 tree over kFeatures predictors, and its batch prediction.
struct TreeModel {
    korva_free::KORVASettings settings = korva_free::model::settings_from({.max_depth = 3});
    korva_free::KORVAState state;

    TreeModel() {
        state.root = korva_test::RandomTree(kFeatures, 2311).build(3);
        state.p_root = static_cast<int>(kFeatures);
        state.stat_vals = Eigen::VectorXd::Zero(kFeatures);
        state.YLB_root0 = -20.0;
        state.YUB_root0 = 20.0;
    }
    Eigen::VectorXd operator()(const Eigen::MatrixXd& X) const {
        return korva_free::prediction::predict_encoded_rows(settings, state, X);
    }
};

const TreeModel& tree_model() {
    static const TreeModel model;
    return model;
}

korva_free::FeatureImportance fitted_engine() {
    korva_free::FeatureImportance fi;
    fi.fit([](const Eigen::MatrixXd& X) { return tree_model()(X); }, correlated_rows(7), std::nullopt);
    return fi;
}

void BM_DirectImportance(benchmark::State& state) {
    korva_free::FeatureImportance fi = fitted_engine();
    for (auto _ : state) benchmark::DoNotOptimize(fi.direct_importance().data());
}

void BM_SystemicImportanceNullTau(benchmark::State& state) {
    korva_free::FeatureImportance fi = fitted_engine();
    for (auto _ : state) benchmark::DoNotOptimize(fi.systemic_importance().data());
    state.counters["tau"] = *fi.corr_tol_;
}

void BM_SystemicImportanceFixedTau(benchmark::State& state) {
    korva_free::FeatureImportance fi = fitted_engine();
    fi.systemic_importance({.tau = 0.3});
    for (auto _ : state) benchmark::DoNotOptimize(fi.systemic_importance({.tau = 0.3}).data());
}

// The prediction calls alone: the 20 batch predictions a perturbation run makes.
void BM_TwentyTreePredictions(benchmark::State& state) {
    const Eigen::MatrixXd X = correlated_rows(7);
    for (auto _ : state)
        for (int j = 0; j < kFeatures; ++j) benchmark::DoNotOptimize(tree_model()(X).data());
}

}  // namespace

BENCHMARK(BM_DirectImportance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemicImportanceNullTau)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemicImportanceFixedTau)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyTreePredictions)->Unit(benchmark::kMillisecond);
