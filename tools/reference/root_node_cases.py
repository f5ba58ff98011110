#!/usr/bin/python3
"""Reference statistics of the root node of a depth-0 model: R² and the F-test p-value.

For a root model (coefficients with p_true non-zero slopes, the SSE of its clipped fit) on targets Y:
    SST = np.var(Y)·n, SSR = SST − SSE; R² = max(SSR/SST, 0) when SST > 0, else '-';
    Fpval = 1 without a slope; precision_round(1 − scipy.stats.f.cdf(F, p_true, n − p_true − 1)) with
    F = (SSR/p_true)/(SSE/(n − p_true − 1)) when n − p_true − 1 > 0; 0 otherwise.
precision_round(x) rounds x to 3 − e decimals, e the exponent of its scientific form ('{:e}').

Writes tests/fixtures/tree/root_node.txt: one matrix row per case (n, p_true, SSE, SST, R² or NaN for
'-', Fpval) and each case's targets and coefficients. Run: /usr/bin/python3 tools/reference/root_node_cases.py
"""
import os

import numpy as np
from scipy import stats

from fixture_io import write_entries

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "tree")


def precision_round(x, digits=3):
    if x == 0:
        return 0.0
    e = int(f"{x:e}".split("e")[1])
    return round(x, digits - e)


def statistics(Y, betas, SSE):
    n = Y.size
    p_true = int(np.count_nonzero(betas[1:]))
    SST = np.var(Y) * n
    SSR = SST - SSE
    R2 = max(SSR / SST, 0) if SST > 0 else np.nan
    if p_true == 0:
        Fpval = 1.0
    elif n - p_true - 1 > 0:
        with np.errstate(divide="ignore"):
            F = (SSR / p_true) / (np.float64(SSE) / (n - p_true - 1))
        Fpval = precision_round(1 - stats.f.cdf(F, p_true, n - p_true - 1))
    else:
        Fpval = 0.0
    return n, p_true, SST, R2, Fpval


def main():
    rng = np.random.default_rng(7)
    cases = []

    def fitted(n, p, k, signal):
        X = rng.standard_normal((n, p))
        Y = 3.0 + X[:, :k] @ np.full(k, signal) + rng.standard_normal(n)
        A = np.column_stack([np.ones(n), X[:, :k]])
        b = np.linalg.lstsq(A, Y, rcond=None)[0]
        betas = np.concatenate([b, np.zeros(p - k)])
        r = Y - A @ b
        return Y, betas, r @ r

    cases.append(("weak_signal",) + fitted(50, 3, 2, 0.2))
    cases.append(("moderate_signal",) + fitted(30, 4, 3, 0.6))
    cases.append(("small_pvalue",) + fitted(60, 5, 5, 0.45))
    cases.append(("few_rows",) + fitted(8, 2, 2, 0.5))
    Y, betas, SSE = fitted(40, 3, 2, 0.4)
    cases.append(("no_slope", Y, np.concatenate([[Y.mean()], np.zeros(3)]), ((Y - Y.mean()) ** 2).sum()))
    Y, betas, SSE = fitted(3, 2, 2, 0.5)
    cases.append(("no_residual_degrees", Y, betas, SSE))
    Y, betas, SSE = fitted(20, 2, 1, 1.0)
    cases.append(("zero_SSE", Y, betas, 0.0))
    cases.append(("worse_than_the_mean", Y, betas, np.var(Y) * Y.size * 1.5))
    cases.append(("constant_target", np.full(12, 2.5), np.array([2.5, 0.3, 0.0]), 0.4))

    entries = []
    table = []
    for name, Y, betas, SSE in cases:
        n, p_true, SST, R2, Fpval = statistics(Y, betas, SSE)
        table.append([n, p_true, SSE, SST, R2, Fpval])
        entries += [(f"{name}_Y", Y), (f"{name}_betas", betas)]
    entries = [("names", " ".join(c[0] for c in cases)), ("table", np.array(table))] + entries
    write_entries(OUT_DIR, "root_node.txt", "tools/reference/root_node_cases.py", entries)


if __name__ == "__main__":
    main()
