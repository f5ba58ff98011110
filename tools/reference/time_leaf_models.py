#!/usr/bin/python3
"""Times scikit-learn 1.2's ElasticNetCV on the leaf-model benchmark problems, for comparison with
bench/enet_cv_bench and bench/sarvo_bench (fit only, one core, the same data, folds and grid).

Run with the Debian interpreter: /usr/bin/python3 tools/reference/time_leaf_models.py [--peak-memory]
The data are drawn exactly as bench/leaf_problems.hpp draws them, so both sides fit the same
matrices bit for bit; the script prints the best of a few fits and the chosen penalty position.
With --peak-memory it fits once at 1000000 x 20 and prints the process's peak resident memory.
"""
import os

# One core, as the C++ benchmarks run.
for var in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[var] = "1"

import resource
import sys
import time
import warnings

import numpy as np
from sklearn.exceptions import ConvergenceWarning
from sklearn.linear_model import ElasticNetCV
from sklearn.model_selection import KFold

SQRT3 = 1.7320508075688772


def normal_like(rs, shape):
    u = rs.random_sample(tuple(shape) + (4,))
    return (((u[..., 0] + u[..., 1]) + u[..., 2]) + u[..., 3] - 2.0) * SQRT3


def leaf_problem(n, p, seed=7):
    rs = np.random.RandomState(seed)
    latent = normal_like(rs, (n,))
    offset = normal_like(rs, (p,))
    X = (normal_like(rs, (n, p)) + 0.5 * latent[:, None]) + offset[None, :]
    y = np.zeros(n)
    for j in range(p):
        beta = 1.5 if j % 8 == 0 else (-1.0 if j % 4 == 0 else 0.0)
        y += X[:, j] * beta
    y = (y + 3.0) + 2.0 * normal_like(rs, (n,))
    return np.asfortranarray(X), y


def enet_cv(n):
    return ElasticNetCV(l1_ratio=0.95, n_alphas=50, cv=KFold(5, shuffle=True, random_state=123))


def time_fit(n, p, repeats):
    X, y = leaf_problem(n, p)
    best = float("inf")
    for _ in range(repeats):
        model = enet_cv(n)
        start = time.perf_counter()
        model.fit(X, y)
        best = min(best, time.perf_counter() - start)
    chosen = int(np.flatnonzero(model.alphas_ == model.alpha_)[0])
    return best, chosen


def main():
    warnings.simplefilter("ignore", ConvergenceWarning)
    if "--peak-memory" in sys.argv:
        X, y = leaf_problem(1000000, 20)
        enet_cv(len(y)).fit(X, y)
        print(f"peak resident memory {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024:.0f} MiB")
        return
    problems = [(100, 10, 20), (1000, 10, 20), (1000, 50, 5), (20000, 20, 5), (100000, 50, 3), (200, 1000, 3),
                (200000, 20, 3), (10000, 200, 3)]
    for n, p, repeats in problems:
        seconds, chosen = time_fit(n, p, repeats)
        print(f"ElasticNetCV n={n} p={p}: {seconds * 1000:.1f} ms (best of {repeats}), alpha_idx={chosen}")


if __name__ == "__main__":
    main()
