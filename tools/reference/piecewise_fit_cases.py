#!/usr/bin/python3
"""Training data of a one-split problem and scikit-learn's R² on it.

X: 200 rows, x0 uniform on [-2, 2] and x1 uniform noise on [-1, 1]; y = 2·x0 for x0 < 0 and
−3·x0 + 5 otherwise, plus normal noise of sd 0.1 (numpy's default_rng(2024)). A tree of depth 1 splits
at x0 = 0 and fits each side with a linear leaf.

sklearn.metrics.r2_score(y, y_hat) is given for a few prediction vectors (the noiseless target, the
target mean, a shifted and a scaled version of y), so that the C++ in-sample R² can be checked against
it on the same data.

Writes tests/fixtures/training/piecewise.txt. Run: /usr/bin/python3 tools/reference/piecewise_fit_cases.py
"""
import os

import numpy as np
from sklearn.metrics import r2_score

from fixture_io import write_entries

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "training")


def main():
    rng = np.random.default_rng(2024)
    n = 200
    x0 = rng.uniform(-2.0, 2.0, n)
    x1 = rng.uniform(-1.0, 1.0, n)
    clean = np.where(x0 < 0, 2.0 * x0, -3.0 * x0 + 5.0)
    y = clean + rng.normal(0.0, 0.1, n)
    predictions = {
        "clean": clean,
        "mean": np.full(n, y.mean()),
        "shifted": y + 0.25,
        "scaled": 0.9 * y,
    }
    entries = [("X", np.column_stack([x0, x1])), ("y", y)]
    for name, y_hat in predictions.items():
        entries.append((f"y_hat_{name}", y_hat))
        entries.append((f"r2_{name}", float(r2_score(y, y_hat))))
    write_entries(OUT_DIR, "piecewise.txt", os.path.basename(__file__), entries)


if __name__ == "__main__":
    main()
