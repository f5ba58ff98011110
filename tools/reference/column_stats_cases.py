#!/usr/bin/python3
"""Reference column statistics from numpy 1.24 and scipy 1.10 for the statistics primitives and the
imputation statistics: nanmedian, nanmean, nanstd (population and ddof=1), nanmin, nanmax,
scipy.stats.mode of the present values (smallest of the most frequent), nanpercentile (linear) and
nanquantile(method='inverted_cdf').

The matrix X has one column per situation: odd and even counts of present values, ties for the mode,
missing values, a single present value, more than 128 values (numpy's pairwise summation splits),
a large offset and integers.

Writes tests/fixtures/stats/columns.txt in the shared fixture format (tests/support/fixture_reader.hpp);
doubles are float.hex(), missing values `nan`.

Run: /usr/bin/python3 tools/reference/column_stats_cases.py
"""
import pathlib

import numpy as np
from scipy import stats

from fixture_io import matrix, vector

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "stats" / "columns.txt"
PERCENTILES = [0.0, 10.0, 25.0, 37.5, 50.0, 75.0, 90.0, 99.0, 100.0]
QUANTILES = [0.0, 0.1, 0.25, 0.5, 0.6, 0.75, 0.999, 1.0]


def scipy_mode(col):
    present = col[~np.isnan(col)]
    return stats.mode(present, keepdims=False).mode


def main():
    rng = np.random.default_rng(7)
    n = 300
    X = np.full((n, 7), np.nan)
    X[:, 0] = rng.normal(2.0, 3.0, n)                                 # all present, even count
    X[:n - 1, 1] = rng.integers(0, 6, n - 1)                           # ties for the mode, odd count
    X[:, 2] = 1e8 + rng.normal(0.0, 1.0, n)                           # large offset
    X[rng.choice(n, 40, replace=False), 2] = np.nan
    X[7, 3] = 4.5                                                      # one present value
    X[:, 4] = np.round(rng.exponential(2.0, n), 1)                     # skewed, ties
    X[::3, 4] = np.nan
    X[:9, 5] = [1.0, 2.0, 2.0, 3.0, 3.0, np.nan, 9.0, -1.0, 0.5]      # a short column: two modes
    X[:, 6] = rng.uniform(-1.0, 1.0, n) * 1e-3

    text = "# one column per situation; statistics of the present values\n" + matrix("X", X)
    text += vector("nanmedian", np.nanmedian(X, axis=0))
    text += vector("nanmean", [np.nanmean(X[:, j]) for j in range(X.shape[1])])
    text += vector("nanstd", [np.nanstd(X[:, j]) for j in range(X.shape[1])])
    text += vector("nanstd_ddof1", [np.nanstd(X[:, j], ddof=1) for j in range(X.shape[1])])
    text += vector("nanmin", np.nanmin(X, axis=0))
    text += vector("nanmax", np.nanmax(X, axis=0))
    text += vector("mode", [scipy_mode(X[:, j]) for j in range(X.shape[1])])
    text += vector("percentile_q", PERCENTILES)
    for j in range(X.shape[1]):
        text += vector(f"percentile_col{j}", [np.nanpercentile(X[:, j], q) for q in PERCENTILES])
    text += vector("quantile_q", QUANTILES)
    for j in range(X.shape[1]):
        text += vector(f"inverted_cdf_col{j}",
                       [np.nanquantile(X[:, j], q, method="inverted_cdf") for q in QUANTILES])
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text(text)


if __name__ == "__main__":
    main()
