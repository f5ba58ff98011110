#include "platform/pyfmt/numpy_round.hpp"

#include <algorithm>
#include <cmath>

#include "platform/pyfmt/pyfmt.hpp"

namespace korva_free::pyfmt {
namespace {

// numpy's power_of_ten: a table to 10^8, then repeated multiplication by 10 (exact to 10^22).
double power_of_ten(int n) {
    constexpr double table[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
    if (n < 9) return table[n];
    double ret = 1e9;
    while (n-- > 9 && std::isfinite(ret)) ret *= 10.;
    return ret;
}

}  // namespace

double numpy_round(double x, int decimals) {
    if (!std::isfinite(x)) return x;
    // Beyond ±400 the scale is infinite whichever way numpy forms it; the bound keeps -decimals defined.
    const double scale = power_of_ten(decimals >= 0 ? std::min(decimals, 400) : std::min(-(decimals + 1), 399) + 1);
    if (decimals >= 0) {
        const double scaled = x * scale;
        if (!std::isfinite(scaled)) return round_half_even(x, decimals);
        return std::nearbyint(scaled) / scale;
    }
    if (!std::isfinite(scale)) return round_half_even(x, decimals);
    return std::nearbyint(x / scale) * scale;
}

}  // namespace korva_free::pyfmt
