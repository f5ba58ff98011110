#pragma once
// Node matrices for the leaf tests: predictors in [-1, 1) from a fixed generator and a target that
// follows the first column, y = 2·x0 + 1 + noise, the other columns pure noise; target last.
#include <Eigen/Core>

#include "support/lcg.hpp"

namespace korva_test {

inline Eigen::MatrixXd linear_leaf(Eigen::Index n, Eigen::Index p, double noise = 0.1, unsigned seed = 11) {
    Lcg rng(seed);
    Eigen::MatrixXd ds(n, p + 1);
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) ds(i, j) = rng.uniform();
        ds(i, p) = 2.0 * ds(i, 0) + 1.0 + noise * rng.uniform();
    }
    return ds;
}

}  // namespace korva_test
