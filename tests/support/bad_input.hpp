#pragma once
// What the bad-input tests of the estimators share: a small regression problem, the non-finite
// values to plant in it, and a check that a call fails with one error kind and one exact message.
#include <Eigen/Core>

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/lcg.hpp"

namespace korva_test {

struct Problem {
    Eigen::MatrixXd X;
    Eigen::VectorXd y;
};

// y = 2·x0 − x1 + 3 plus a little noise.
inline Problem linear_problem(Eigen::Index n, Eigen::Index p, std::uint32_t seed = 11) {
    Lcg rng(seed);
    Problem pr{Eigen::MatrixXd(n, p), Eigen::VectorXd(n)};
    for (Eigen::Index i = 0; i < n; ++i) {
        for (Eigen::Index j = 0; j < p; ++j) pr.X(i, j) = rng.uniform();
        pr.y(i) = 2.0 * pr.X(i, 0) - (p > 1 ? pr.X(i, 1) : 0.0) + 3.0 + 0.05 * rng.uniform();
    }
    return pr;
}

// NaN, inf and -inf with their Python text.
struct NonFinite {
    double value;
    const char* text;
};
inline constexpr NonFinite non_finite_values[] = {{std::numeric_limits<double>::quiet_NaN(), "nan"},
                                                  {std::numeric_limits<double>::infinity(), "inf"},
                                                  {-std::numeric_limits<double>::infinity(), "-inf"}};

template <class Error, class Call>
void expect_error(Call&& call, const std::string& message, const std::string& context = {}) {
    try {
        call();
        ADD_FAILURE() << context << ": no error, expected \"" << message << "\"";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), message) << context;
    }
}

}  // namespace korva_test
