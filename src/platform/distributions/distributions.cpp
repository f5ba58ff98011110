// Boost.Math behind scipy's edge values. The edges are settled before Boost is called, and Boost's
// error policy is set to report nothing, so no argument can make these functions throw.
#include "platform/distributions/distributions.hpp"

#include <boost/math/constants/constants.hpp>
#include <boost/math/distributions/cauchy.hpp>
#include <boost/math/distributions/fisher_f.hpp>
#include <boost/math/distributions/normal.hpp>
#include <boost/math/distributions/students_t.hpp>

#include <cmath>
#include <limits>

namespace korva_free::distributions {
namespace {

namespace bmp = boost::math::policies;
using Quiet = bmp::policy<bmp::domain_error<bmp::ignore_error>, bmp::pole_error<bmp::ignore_error>,
                          bmp::overflow_error<bmp::ignore_error>, bmp::underflow_error<bmp::ignore_error>,
                          bmp::evaluation_error<bmp::ignore_error>, bmp::rounding_error<bmp::ignore_error>>;

constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

double normal_sf(double x) {
    return boost::math::cdf(boost::math::complement(boost::math::normal_distribution<double, Quiet>(0.0, 1.0), x));
}

// F(1, 1) is the square of a Cauchy variable: P(F <= x) = (2/pi)·atan(sqrt x). Boost 1.74's
// complemented incomplete beta loses up to 1e-10 relative for a = b = 1/2 near zero, which the
// closed form avoids (and with it the tail 1 - cdf keeps its digits).
double f_cdf_one_one(double x) {
    const double two_over_pi = 2.0 * boost::math::constants::one_div_pi<double>();
    return x <= 1.0 ? two_over_pi * std::atan(std::sqrt(x)) : 1.0 - two_over_pi * std::atan(1.0 / std::sqrt(x));
}

}  // namespace

double f_cdf(double x, double dfn, double dfd) {
    if (std::isnan(x) || !(dfn > 0.0) || !(dfd > 0.0)) return nan_value;
    if (x <= 0.0) return 0.0;
    if (std::isinf(x)) return 1.0;
    // cephes forms w = dfn·x / (dfd + dfn·x): NaN for an infinite dfn, 0 for an infinite dfd.
    if (std::isinf(dfn)) return nan_value;
    if (std::isinf(dfd)) return 0.0;
    if (dfn == 1.0 && dfd == 1.0) return f_cdf_one_one(x);
    return boost::math::cdf(boost::math::fisher_f_distribution<double, Quiet>(dfn, dfd), x);
}

double t_sf(double x, double df) {
    if (std::isnan(x) || !(df > 0.0)) return nan_value;
    if (std::isinf(x)) return x > 0.0 ? 0.0 : 1.0;
    if (std::isinf(df)) return normal_sf(x);
    // One degree of freedom is the Cauchy distribution, for the reason given at f_cdf_one_one.
    if (df == 1.0) return boost::math::cdf(boost::math::complement(boost::math::cauchy_distribution<double, Quiet>(), x));
    return boost::math::cdf(boost::math::complement(boost::math::students_t_distribution<double, Quiet>(df), x));
}

double normal_cdf(double x) {
    if (std::isnan(x)) return nan_value;
    return boost::math::cdf(boost::math::normal_distribution<double, Quiet>(0.0, 1.0), x);
}

}  // namespace korva_free::distributions
