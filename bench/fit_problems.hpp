#pragma once
// The data of the fit benchmarks: uniform predictors (ten unless asked otherwise), a piecewise-linear
// target of the first five (three regimes of x0 with their own slopes on x1…x3, a common slope on x4,
// noise; the others are pure noise columns) and every predictor cell missing with chance 5 % unless
// asked otherwise.
#include <Eigen/Core>

#include <cmath>
#include <random>

namespace korva_bench {

inline constexpr int kFitFeatures = 10;

struct FitData {
    Eigen::MatrixXd X;  // predictors, NaN for missing
    Eigen::VectorXd y;
};

inline FitData piecewise_linear_data(Eigen::Index n, int p = kFitFeatures, double missing = 0.05) {
    std::mt19937_64 gen(2024);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> noise(0.0, 0.2);
    FitData d{Eigen::MatrixXd(n, p), Eigen::VectorXd(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        for (int j = 0; j < p; ++j) d.X(i, j) = unit(gen);
        const double x0 = d.X(i, 0), x1 = d.X(i, 1), x2 = d.X(i, 2), x3 = d.X(i, 3);
        const double regime = x0 < 0.3 ? 1.0 + 2.0 * x1 - x2 : x0 < 0.7 ? 3.0 - x1 + 2.0 * x3 : 0.5 + 4.0 * x2;
        d.y(i) = regime + 0.5 * d.X(i, 4) + noise(gen);
    }
    if (missing > 0.0)
        for (Eigen::Index i = 0; i < n; ++i)
            for (int j = 0; j < p; ++j)
                if (unit(gen) < missing) d.X(i, j) = std::nan("");
    return d;
}

}  // namespace korva_bench
