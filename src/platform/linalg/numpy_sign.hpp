#pragma once
// numpy's sign of a float64: −1, 0 or +1, and NaN for NaN, so that a missing value stays missing in
// a product of signs instead of reading as no change.
#include <cmath>

namespace korva_free::linalg {

inline double numpy_sign(double x) {
    if (std::isnan(x)) return x;
    return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0;
}

}  // namespace korva_free::linalg
