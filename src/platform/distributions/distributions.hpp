#pragma once
// Distribution functions with scipy.stats 1.10's values, computed by Boost.Math: the F-distribution
// CDF (scipy.stats.f.cdf), the survival function of Student's t (scipy.stats.t.sf) and the standard
// normal CDF (scipy.special.ndtr). None of them throws: edges give scipy's values (NaN for a NaN
// argument or for degrees of freedom that are not positive, 0 and 1 at the ends of the support).
// Inside the support the values agree with scipy's (cephes) to about 1e-13 relative.
namespace korva_free::distributions {

// P(F <= x) for F with `dfn` numerator and `dfd` denominator degrees of freedom. 0 for x <= 0
// (also x = -inf), 1 for x = +inf. With an infinite degree of freedom the result is scipy's:
// NaN for an infinite `dfn` and 0 for an infinite `dfd` (finite x > 0).
double f_cdf(double x, double dfn, double dfd);

// P(T > x) for T with `df` degrees of freedom: 0 at +inf, 1 at -inf, the normal survival function
// for an infinite `df`.
double t_sf(double x, double df);

// P(Z <= x) for a standard normal Z.
double normal_cdf(double x);

}  // namespace korva_free::distributions
