// Direct and systemic importance at n = 10000 rows and p = 20 features, on a hand-built depth-3
// tree standing in for a fitted model: seven splits, eight leaves with a linear model on three
// features each, evaluated in one batch call per perturbed table. Half of the features come in
// correlated pairs, so systemic importance propagates. Systemic importance with τ from the
// permutation null recomputes the standardisation (two Spearman matrices of 20 columns) on every
// call; with a fixed τ it reuses it.
#include <benchmark/benchmark.h>

#include <array>
#include <random>

#include "korva_free/feature_importance.hpp"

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

// A complete binary tree of depth 3 in heap order: node k splits on feature[k] at threshold[k]
// (k = 0 … 6); leaf l (0 … 7) predicts intercept[l] + Σ slope·x over its three features.
struct DepthThreeTree {
    std::array<int, 7> feature{0, 2, 5, 1, 7, 11, 3};
    std::array<double, 7> threshold{0.0, -0.5, 0.4, 0.2, -0.1, 0.8, -0.3};
    std::array<std::array<int, 3>, 8> leaf_features{{{0, 4, 9}, {1, 6, 12}, {2, 8, 14}, {3, 10, 16},
                                                     {5, 13, 18}, {7, 15, 19}, {11, 17, 0}, {2, 3, 4}}};
    std::array<double, 8> intercept{-2.0, -1.0, -0.5, 0.0, 0.5, 1.0, 1.5, 2.0};

    Eigen::VectorXd operator()(const Eigen::MatrixXd& X) const {
        Eigen::VectorXd out(X.rows());
        for (Eigen::Index i = 0; i < X.rows(); ++i) {
            int node = 0;
            while (node < 7) node = 2 * node + (X(i, feature[static_cast<std::size_t>(node)]) <= threshold[static_cast<std::size_t>(node)] ? 1 : 2);
            const auto leaf = static_cast<std::size_t>(node - 7);
            double y = intercept[leaf];
            for (std::size_t k = 0; k < 3; ++k) y += (0.5 + 0.25 * static_cast<double>(k)) * X(i, leaf_features[leaf][k]);
            out(i) = y;
        }
        return out;
    }
};

korva_free::FeatureImportance fitted_engine() {
    korva_free::FeatureImportance fi;
    fi.fit(DepthThreeTree{}, correlated_rows(7), std::nullopt);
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
    const DepthThreeTree tree;
    for (auto _ : state)
        for (int j = 0; j < kFeatures; ++j) benchmark::DoNotOptimize(tree(X).data());
}

}  // namespace

BENCHMARK(BM_DirectImportance)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemicImportanceNullTau)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SystemicImportanceFixedTau)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwentyTreePredictions)->Unit(benchmark::kMillisecond);
