#!/usr/bin/python3
"""Reference values for the depth-selection tests.

- The leaf cost multiplier of the time estimate at 200 query points (n, p) in and outside the convex
  hull of the 20-point benchmark table: scipy 1.10's LinearNDInterpolator on the raw (n, p) points;
  outside the hull a quarter of the nearest row's multiplier (cKDTree, one neighbour) plus three
  quarters of the linear fit, then the adjustment for small and large leaves and the clamp to
  [30, 7000].
- The fold error ratio against scikit-learn 1.2's 1 - r2_score on random folds of 2 to 300 rows.

Writes tests/fixtures/validation/time_estimate.txt and fold_score.txt in the shared fixture format
(tests/support/fixture_reader.hpp); doubles are float.hex().

Run: /usr/bin/python3 tools/reference/cross_validation_cases.py
"""
import pathlib

import numpy as np
from scipy.interpolate import LinearNDInterpolator
from scipy.spatial import cKDTree
from sklearn.metrics import r2_score

from fixture_io import matrix, vector
from interpolation_cases import BENCHMARKS

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "validation"



def sarvo_multiplier(n, p):
    points, values = BENCHMARKS[:, :2], BENCHMARKS[:, 2]
    m = LinearNDInterpolator(points, values)(n, p)
    if np.isnan(m):
        _, nearest = cKDTree(points).query([n, p], k=1)
        kdt = values[nearest]
        ols = 230.5499452 + 0.026540644 * (n / p) - 0.012358048 * n + 11.45338616 * p
        m = kdt * 0.25 + ols * 0.75
    return float(m)


def leaf_cost(n_leaf_avg, p):
    c = sarvo_multiplier(n_leaf_avg, p)
    if n_leaf_avg < 160:
        c = c * 0.6666666666666666 + 76.0
    elif n_leaf_avg > 930:
        c = c * 0.6666666666666666 + 22.333333333333332
    return min(max(30, c), 7000)


def queries(rng):
    worked = np.array([[320, 10], [200, 5], [100000, 10], [1000, 40], [160, 7], [930, 12], [5, 2], [50000, 20]])
    count = 200 - len(worked)
    spread = np.column_stack([10 ** rng.uniform(0.3, 5.3, count), rng.integers(1, 41, count)])
    return np.vstack([worked, spread]).astype(float)


def main():
    rng = np.random.default_rng(15)
    q = queries(rng)
    multipliers = np.array([sarvo_multiplier(n, p) for n, p in q])
    costs = np.array([leaf_cost(n, p) for n, p in q])
    inside = np.count_nonzero(~np.isnan(LinearNDInterpolator(BENCHMARKS[:, :2], BENCHMARKS[:, 2])(q)))
    OUT.mkdir(parents=True, exist_ok=True)
    text = "# leaf cost multiplier at (n, p): raw multiplier and the adjusted, clamped leaf cost\n"
    text += matrix("queries", q) + vector("multiplier", multipliers) + vector("leaf_cost", costs)
    (OUT / "time_estimate.txt").write_text(text)
    print(f"time_estimate: {inside} of {len(q)} queries inside the hull")

    text = "# fold error ratio: truth, prediction and 1 - r2_score, one triple per case\n"
    sizes = [2, 3, 7, 8, 9, 16, 127, 128, 129, 300]
    for c, size in enumerate(sizes):
        truth = rng.normal(5.0, 2.0, size)
        pred = truth + rng.normal(0.0, 1.5, size)
        text += vector(f"truth_{c}", truth) + vector(f"pred_{c}", pred)
        text += vector(f"ratio_{c}", [1.0 - r2_score(truth, pred)])
    (OUT / "fold_score.txt").write_text(text)
    print(f"fold_score: {len(sizes)} cases")


if __name__ == "__main__":
    main()
