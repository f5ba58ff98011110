#!/usr/bin/python3
"""Reference accumulated local effects computed with numpy, independently of the C++ code, on a
120 x 3 table with ties, for two prediction functions that the C++ tests evaluate the same way:

- poly(X) = x0^2 - 2 x0 x1 + 3 x2 + 0.5;
- tree(X): x0 <= 0.1 ? (x2 <= -0.3 ? 1 + 2 x1 : -0.5 + 0.7 x0 - 1.5 x2) : 3 - x1 + 0.25 x2,
  the hand-built depth-2 tree of tests/importance/ale_figure_test.cpp with unscaled linear leaves.

Continuous effects: grid = the values of rank ceil(m k / g) (the inverted empirical CDF at k / g,
computed in integers, and checked against numpy.quantile(method='inverted_cdf') where numpy's own
rounding does not move a rank), duplicates dropped; a row in (g_k, g_k+1] (the first closed) gives
f(x with g_k+1) - f(x with g_k); interval means accumulated from 0 and centred by the row-weighted
interval midpoints. Discrete effects: the forward and backward differences to the neighbouring
categories, their means per category accumulated from 0 and centred by the category shares.

Writes tests/fixtures/ale/effects.txt. Run: /usr/bin/python3 tools/reference/ale_cases.py
"""
import pathlib

import numpy as np

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "ale"


def poly(X):
    return X[:, 0] ** 2 - 2.0 * X[:, 0] * X[:, 1] + 3.0 * X[:, 2] + 0.5


def tree(X):
    left = np.where(X[:, 2] <= -0.3, 1.0 + 2.0 * X[:, 1], -0.5 + 0.7 * X[:, 0] - 1.5 * X[:, 2])
    return np.where(X[:, 0] <= 0.1, left, 3.0 - X[:, 1] + 0.25 * X[:, 2])


def grid_of(x, g):
    s = np.sort(x)
    m = len(s)
    ranks = [max(-(-m * k // g), 1) for k in range(g + 1)]
    grid = s[np.array(ranks) - 1]
    numpy_grid = np.quantile(x, np.arange(g + 1) / g, method="inverted_cdf")
    exact = [k for k in range(g + 1) if (m * k) % g != 0]  # ranks that no rounding can move
    assert np.array_equal(grid[exact], numpy_grid[exact])
    return np.unique(grid)


def continuous(X, j, g, f):
    x = X[:, j]
    grid = grid_of(x, g)
    k = np.searchsorted(grid[1:], x, side="left")
    lo, hi = X.copy(), X.copy()
    lo[:, j] = grid[k]
    hi[:, j] = grid[k + 1]
    d = f(hi) - f(lo)
    bins = len(grid) - 1
    counts = np.bincount(k, minlength=bins)
    means = np.array([d[k == b].mean() for b in range(bins)])
    acc = np.concatenate([[0.0], np.cumsum(means)])
    centre = np.sum(counts * (acc[1:] + acc[:-1]) / 2.0) / counts.sum()
    return grid, acc - centre, np.concatenate([[0], counts])


def discrete(X, j, f):
    x = X[:, j]
    cats = np.unique(x)
    K = len(cats)
    code = np.searchsorted(cats, x)
    up, down = code < K - 1, code > 0
    plus, minus = X[up].copy(), X[down].copy()
    plus[:, j] = cats[code[up] + 1]
    minus[:, j] = cats[code[down] - 1]
    base = f(X)
    deltas = np.concatenate([f(plus) - base[up], base[down] - f(minus)])
    groups = np.concatenate([code[up] + 1, code[down]])
    means = np.array([deltas[groups == c].mean() for c in range(1, K)])
    acc = np.concatenate([[0.0], np.cumsum(means)])
    counts = np.bincount(code, minlength=K)
    return cats, acc - np.sum(acc * (counts / len(x))), counts


def main():
    rng = np.random.default_rng(20240305)
    n = 120
    X = np.column_stack([
        np.round(rng.uniform(-1.0, 1.0, n), 2),          # ties from rounding
        rng.normal(0.0, 1.0, n),
        rng.choice([-1.0, -0.5, 0.0, 0.5, 1.0], n),      # five values
    ])
    entries = [("X", X)]
    cases = [("c0g20", "continuous", 0, 20), ("c1g7", "continuous", 1, 7), ("c2g4", "continuous", 2, 4),
             ("d2", "discrete", 2, 0), ("d0", "discrete", 0, 0)]
    names = []
    for fname, f in (("poly", poly), ("tree", tree)):
        for label, kind, j, g in cases:
            values, eff, size = continuous(X, j, g, f) if kind == "continuous" else discrete(X, j, f)
            key = f"{fname}_{label}"
            names.append(key)
            entries += [(key + "_kind", kind), (key + "_feature", j), (key + "_grid", g),
                        (key + "_values", values), (key + "_eff", eff), (key + "_size", size.astype(float))]
    entries.insert(1, ("cases", " ".join(names)))
    write_entries(OUT_DIR, "effects.txt", "tools/reference/ale_cases.py", entries)


if __name__ == "__main__":
    main()
