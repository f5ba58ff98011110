#pragma once
// Working matrices and the model state that fit leaves before depth selection, for the
// cross-validation tests: a piecewise-linear target (four regimes), a noiseless
// linear one, and a series whose last block is constant.
#include <Eigen/Core>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "korva_free/korva_options.hpp"
#include "korva_free/korva_settings.hpp"
#include "korva_free/korva_state.hpp"
#include "model/settings.hpp"

namespace korva_test {

enum class Target { piecewise, linear, constant_tail };

// Uniform in [-1, 1) from the top 24 bits of a Mersenne twister: the same on every platform.
class Uniform {
public:
    explicit Uniform(std::uint32_t seed) : engine_(seed) {}
    double uniform() { return static_cast<double>(engine_() >> 8) / static_cast<double>(1u << 23) - 1.0; }

private:
    std::mt19937 engine_;
};

// n rows of p predictors in [-1, 1), the target last.
inline Eigen::MatrixXd cv_dataset(Eigen::Index n, Eigen::Index p, Target target, unsigned seed = 5) {
    Uniform rng(seed);
    Eigen::MatrixXd ds(n, p + 1);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) ds(i, j) = rng.uniform();
        const double x0 = ds(i, 0), x1 = ds(i, 1);
        switch (target) {
            case Target::piecewise: {
                // Four regimes on the signs of x0 and of the last predictor, each with its own line in x1.
                constexpr double a[4] = {2.0, -1.0, 0.5, 3.0}, b[4] = {3.0, -2.0, 1.0, -1.0};
                const int r = 2 * (x0 > 0) + (ds(i, p - 1) > 0);
                ds(i, p) = a[r] + b[r] * x1 + 0.8 * rng.uniform();
                break;
            }
            case Target::linear: ds(i, p) = 1.0 + 2.0 * x0 - x1; break;
            case Target::constant_tail: ds(i, p) = i >= n - n / 6 ? 7.0 : x0 + 0.3 * rng.uniform(); break;
        }
    }
    return ds;
}

// The settings and state fit holds before it calls depth selection on `dataset`.
struct PreparedFit {
    korva_free::KORVASettings settings;
    korva_free::KORVAState state;
    Eigen::MatrixXd dataset;
    std::vector<double> trunc_list = {3, -0.01, -0.02, -0.04, -0.07, -0.11, -0.16, -0.22, -0.29, -0.37, -0.5, -1, -2};
};

inline PreparedFit prepared_fit(Eigen::MatrixXd dataset, korva_free::KORVAOptions options) {
    PreparedFit f{.settings = korva_free::model::settings_from(options), .state = {}, .dataset = std::move(dataset)};
    const Eigen::Index p = f.dataset.cols() - 1;
    const Eigen::VectorXd y = f.dataset.col(p);
    f.state.p_root = static_cast<int>(p);
    f.state.n_root = static_cast<int>(f.dataset.rows());
    f.state.Ymin_root = f.state.YLB_root0 = y.minCoeff();
    f.state.Ymax_root = f.state.YUB_root0 = y.maxCoeff();
    std::vector<std::string> names;
    for (Eigen::Index j = 0; j < p; ++j) names.push_back("x" + std::to_string(j));
    f.state.colnamesX = names;
    if (f.settings.TS) f.state.notStationary = false;
    return f;
}

}  // namespace korva_test
