#pragma once
// The regression problems the leaf-model benchmarks fit, drawn so that numpy reproduces them bit for
// bit (tools/reference/time_leaf_models.py times scikit-learn on the same data): uniform draws as
// numpy's RandomState(seed).random_sample makes them from MT19937, standard-normal-like values as
// the centred sum of four uniforms, and only additions and products, in a fixed order.
//
//   latent_i, offset_j, z_ij, noise_i ~ (u1 + u2 + u3 + u4 - 2) * sqrt(3), drawn in that order
//   X_ij = (z_ij + 0.5 * latent_i) + offset_j
//   y_i  = ((sum over j in order of X_ij * beta_j) + 3) + 2 * noise_i,
//   beta_j = 1.5 on every eighth column, -1 on the next fourth, 0 elsewhere.
#include <Eigen/Core>

#include <cstdint>
#include <random>

namespace korva_bench {

class NumpyUniform {
public:
    explicit NumpyUniform(std::uint32_t seed) : generator_(seed) {}
    // random_sample: 53 random bits from two 32-bit outputs.
    double next() {
        const std::uint32_t a = generator_() >> 5, b = generator_() >> 6;
        return (static_cast<double>(a) * 67108864.0 + static_cast<double>(b)) / 9007199254740992.0;
    }
    double next_normal_like() {
        const double u1 = next(), u2 = next(), u3 = next(), u4 = next();
        return (((u1 + u2) + u3) + u4 - 2.0) * 1.7320508075688772;
    }

private:
    std::mt19937 generator_;
};

struct LeafProblem {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

inline LeafProblem make_leaf_problem(Eigen::Index n, Eigen::Index p, std::uint32_t seed = 7) {
    NumpyUniform draw(seed);
    LeafProblem pr{Eigen::MatrixXd(n, p), Eigen::VectorXd::Zero(n)};
    Eigen::VectorXd latent(n), offset(p);
    for (Eigen::Index i = 0; i < n; ++i) latent(i) = draw.next_normal_like();
    for (Eigen::Index j = 0; j < p; ++j) offset(j) = draw.next_normal_like();
    for (Eigen::Index i = 0; i < n; ++i)  // row by row, as numpy fills an (n, p) array
        for (Eigen::Index j = 0; j < p; ++j) pr.X(i, j) = (draw.next_normal_like() + 0.5 * latent(i)) + offset(j);
    for (Eigen::Index j = 0; j < p; ++j) {
        const double beta = j % 8 == 0 ? 1.5 : (j % 4 == 0 ? -1.0 : 0.0);
        pr.y += pr.X.col(j) * beta;
    }
    for (Eigen::Index i = 0; i < n; ++i) pr.y(i) = (pr.y(i) + 3.0) + 2.0 * draw.next_normal_like();
    return pr;
}

}  // namespace korva_bench
