#pragma once
// A vector written out in a test: vec({1, 2, 3}); NaN and infinity at hand for missing and unbounded
// entries.
#include <Eigen/Core>

#include <initializer_list>
#include <limits>

namespace korva_test {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline Eigen::VectorXd vec(std::initializer_list<double> values) {
    Eigen::VectorXd out(static_cast<Eigen::Index>(values.size()));
    Eigen::Index i = 0;
    for (const double x : values) out[i++] = x;
    return out;
}

}  // namespace korva_test
