#!/usr/bin/python3
"""Reference correlation matrices from pandas 1.5: DataFrame.corr(method) for "pearson", "spearman"
and "kendall" (min_periods=1), and scipy 1.10's kendalltau on the finite rows of every column pair.

The 300 x 6 frame `X` has ties, about 10 % missing values, a column that is constant where present,
a +inf entry (pandas treats infinite entries as missing, but ranks them with the column for
Spearman) and a -inf entry in a column whose missing rows are those of another one (pandas then
keeps the ranks it computed with the -inf). The 60 x 3 frame `clean` has no missing or infinite
value (pandas' Spearman fast path).

Writes tests/fixtures/stats/correlation.txt in the shared fixture format
(tests/support/fixture_reader.hpp); doubles are float.hex(), missing values `nan`, infinities `inf`.

Run: /usr/bin/python3 tools/reference/correlation_cases.py
"""
import pathlib

import numpy as np
import pandas as pd
from scipy import stats

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "stats"
METHODS = ("pearson", "spearman", "kendall")


def frame(rng):
    n = 300
    X = np.empty((n, 6))
    X[:, 0] = rng.normal(size=n)
    X[:, 1] = np.clip(np.round(X[:, 0] + rng.normal(scale=0.8, size=n)), -2, 2)  # five values, many ties
    X[:, 2] = 2.0 * X[:, 0] + rng.normal(size=n) + 10.0
    X[:, 3] = 7.0  # constant where present
    X[:, 4] = np.round(rng.uniform(0.0, 3.0, size=n), 1) - 0.2 * X[:, 0]
    X[:, 5] = -X[:, 2] + 0.5 * rng.normal(size=n)
    for j in range(5):
        X[rng.choice(n, 30, replace=False), j] = np.nan
    X[np.isnan(X[:, 2]), 5] = np.nan  # column 5 misses exactly where column 2 does
    X[np.flatnonzero(np.isnan(X[:, 2]))[0], 5] = -np.inf
    X[np.flatnonzero(~np.isnan(X[:, 4]))[3], 4] = np.inf
    return X


def finite_kendall(X):
    k = X.shape[1]
    tau = np.full((k, k), np.nan)
    for i in range(k):
        for j in range(k):
            valid = np.isfinite(X[:, i]) & np.isfinite(X[:, j])
            if valid.sum() > 0:
                tau[i, j] = stats.kendalltau(X[valid, i], X[valid, j])[0]
    return tau


def main():
    rng = np.random.default_rng(515)
    X = frame(rng)
    clean = np.column_stack([rng.normal(size=60), np.round(rng.normal(size=60)), rng.integers(0, 4, 60)])
    entries = [("X", X), ("clean", clean)]
    for name, data in (("X", X), ("clean", clean)):
        df = pd.DataFrame(data)
        for method in METHODS:
            entries.append((f"{name}_{method}", df.corr(method=method).to_numpy()))
    entries.append(("X_scipy_kendalltau", finite_kendall(X)))
    write_entries(OUT_DIR, "correlation.txt", "tools/reference/correlation_cases.py", entries)


if __name__ == "__main__":
    main()
