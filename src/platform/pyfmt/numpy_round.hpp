#pragma once
// numpy's rounding, np.round(x, decimals) (also pandas' round of a table): not Python's round. For
// decimals >= 0 it multiplies by 10^decimals, rounds half to even to a whole number (rint) and divides
// back; for negative decimals it divides first and multiplies back. The scaling is inexact, so
// np.round(0.125, 2) == 0.12 and np.round(0.375, 2) == 0.38 (both exact ties, to even) but
// np.round(2.675, 2) == 2.68 where Python's round gives 2.67.
namespace korva_free::pyfmt {

// np.round(x, decimals), with 10^decimals formed as numpy forms it (exact up to 10^22). NaN and
// infinities come back unchanged. Where numpy's scaling itself overflows (a huge x, or decimals
// beyond ±308), numpy returns inf or NaN; here the result is then Python's correctly rounded
// round(x, decimals), which is x itself for a large x. A rounded value beyond the largest double
// (1.7e308 to a multiple of 1e308) is inf, as numpy gives.
double numpy_round(double x, int decimals = 0);

}  // namespace korva_free::pyfmt
