#pragma once
// Small training sets for the driver's tests: reproducible predictors from the shared generator and a
// target with a clear linear signal.
#include <Eigen/Core>
#include <string>
#include <vector>

#include "korva_free/table.hpp"
#include "support/lcg.hpp"

namespace korva_test {

inline Eigen::MatrixXd random_matrix(Eigen::Index n, Eigen::Index p, unsigned seed = 11) {
    Lcg rng(seed);
    Eigen::MatrixXd X(n, p);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < p; ++j) X(i, j) = rng.uniform() * static_cast<double>(j + 1);
    return X;
}

// y = 1 + 2·x0 − x1 (when there is a second column) + a little noise.
inline Eigen::VectorXd linear_target(const Eigen::MatrixXd& X, unsigned seed = 5) {
    Lcg rng(seed);
    Eigen::VectorXd y(X.rows());
    for (Eigen::Index i = 0; i < X.rows(); ++i)
        y[i] = 1.0 + 2.0 * X(i, 0) - (X.cols() > 1 ? X(i, 1) : 0.0) + 0.05 * rng.uniform();
    return y;
}

inline std::vector<double> column_values(const Eigen::MatrixXd& X, Eigen::Index j) {
    return {X.col(j).data(), X.col(j).data() + X.rows()};
}

// The columns of X as Real columns named a, b, c, ….
inline korva_free::Table named_table(const Eigen::MatrixXd& X) {
    std::vector<korva_free::Column> columns;
    for (Eigen::Index j = 0; j < X.cols(); ++j)
        columns.push_back(korva_free::Column::real(std::string(1, static_cast<char>('a' + j)), column_values(X, j)));
    return korva_free::Table(std::move(columns));
}

}  // namespace korva_test
