#!/usr/bin/python3
"""Reference distribution functions from scipy 1.10: scipy.stats.f.cdf(x, dfn, dfd),
scipy.stats.t.sf(x, df) and scipy.special.ndtr(x), over grids that cover the body, both tails and
the edges (NaN, infinities, zero and negative degrees of freedom). Beside scipy's value every row
inside the support carries the exact value, from mpmath at 50 digits (python3-mpmath), rounded to a
double: scipy's cephes routines themselves err by up to about 1e-8 relative in places (the F CDF
with a fractional or very large degree of freedom), and the exact value tells which side is right.
Edge rows carry NaN as their exact value.

Rows whose value scipy computes wrongly through overflow in its own arithmetic (dfn·x beyond the
largest double, where cephes gives NaN instead of 1) are left out: the C++ side gives the true value.

Writes tests/fixtures/distributions/distributions.txt in the shared fixture format
(tests/support/fixture_reader.hpp): matrices `f_cdf` (x, dfn, dfd, scipy, exact), `t_sf`
(x, df, scipy, exact) and `normal_cdf` (x, scipy, exact); doubles are float.hex().

Run: /usr/bin/python3 tools/reference/distribution_cases.py
"""
import itertools
import pathlib

import mpmath as mp
import numpy as np
from scipy import special, stats

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "distributions"
INF = np.inf
NAN = np.nan
mp.mp.dps = 50


def inside(x, *dfs):
    """True inside the support with valid degrees of freedom: there the exact value is computed.
    Elsewhere (NaN, infinite x, the end x = 0 of the F support, degrees of freedom that are not
    positive) the edge value is scipy's and is compared exactly."""
    return np.isfinite(x) and all(d > 0 for d in dfs)


def exact_f_cdf(x, a, b):
    x, a, b = mp.mpf(x), mp.mpf(a), mp.mpf(b)
    return float(mp.betainc(a / 2, b / 2, 0, a * x / (a * x + b), regularized=True))


def exact_t_sf(x, d):
    if d >= 1e12 and abs(x) > 1e6:
        return 0.0 if x > 0 else 1.0  # beyond 1e6 standard deviations
    x = mp.mpf(x)
    if d >= 1e12:
        # the normal tail with its first correction in 1/df; the next term is below 1e-24 relative
        # (mpmath's incomplete beta is slow and unreliable for such parameters)
        correction = 0 if np.isinf(d) else mp.npdf(x) * (x ** 3 + x) / (4 * mp.mpf(d))
        return float(mp.ncdf(-x) + correction)
    d = mp.mpf(d)
    tail = mp.betainc(d / 2, mp.mpf(1) / 2, 0, d / (d + x * x), regularized=True) / 2
    return float(tail if x > 0 else 1 - tail)


def f_rows():
    xs = [-INF, -1.0, 0.0, 1e-8, 0.01, 0.3, 0.5, 1.0, 1.7, 3.0, 7.5, 20.0, 150.0, 1e4, 1e8, INF, NAN]
    dfs = [1.0, 2.0, 3.0, 5.0, 12.0, 97.0, 2500.0, 0.5, 2.5]
    rows = [(x, a, b) for x in xs for a in dfs for b in dfs]
    edges = [0.0, -1.0, INF, NAN]
    rows += [(x, a, b) for x in (-1.0, 0.0, 2.0, INF, NAN) for a in edges + [3.0] for b in edges + [7.0]
             if not (a == 3.0 and b == 7.0)]
    rows = [r for r in rows if not (np.isfinite(r[0]) and np.isfinite(r[1]) and r[1] * r[0] > 1e300)]
    out = []
    for x, a, b in rows:
        v = stats.f.cdf(x, a, b)
        finite_dfs = np.isfinite(a) and np.isfinite(b)  # infinite ones give scipy's degenerate values
        out.append((x, a, b, v, exact_f_cdf(x, a, b) if inside(x, a, b) and x > 0 and finite_dfs else NAN))
    return out


def t_rows():
    xs = [-INF, -40.0, -6.0, -2.0, -1.0, -0.3, 0.0, 1e-9, 0.3, 1.0, 2.0, 3.5, 6.0, 12.0, 40.0, 1e6, 1e300,
          INF, NAN]
    dfs = [0.1, 0.5, 1.0, 2.0, 2.5, 3.0, 7.0, 30.0, 250.0, 1e5, 1e10, 1e17, INF, 0.0, -1.0, NAN]
    out = []
    for x, d in itertools.product(xs, dfs):
        v = stats.t.sf(x, d)
        # beyond 1e150 both libraries square x into infinity and give 0, compared exactly; one
        # degree of freedom (the Cauchy distribution) keeps its true tail there
        squared_overflows = abs(x) >= 1e150 and d != 1.0
        exact = exact_t_sf(x, d) if inside(x, d) and x != 0.0 and not squared_overflows else NAN
        out.append((x, d, v, exact))
    return out


def normal_rows():
    xs = np.r_[np.linspace(-38.0, 9.0, 95), [-INF, INF, NAN, 0.0, -0.7071067811865476, 0.7071067811865476]]
    return [(x, special.ndtr(x), float(mp.ncdf(mp.mpf(x))) if np.isfinite(x) else NAN) for x in xs]


def main():
    write_entries(OUT_DIR, "distributions.txt", "tools/reference/distribution_cases.py", [
        ("f_cdf", np.array(f_rows())),
        ("t_sf", np.array(t_rows())),
        ("normal_cdf", np.array(normal_rows())),
    ])


if __name__ == "__main__":
    main()
