#!/usr/bin/python3
"""Reference values of the explanation's entry: the mid-rank quantile of a profile's value in its
training column, scipy 1.10's percentileofscore(column, v, kind='mean') / 100, and the median of the
training rows' fitted values, numpy's median.

Three training columns of 40 rows: seeded normals rounded to one decimal (ties), 0 … 39 (whose
values 35.5 and 3.5 sit exactly on the quantiles 0.9 and 0.1) and a constant column (every value at
0.5). Profiles take their values from each column, between them and beyond them.

Writes tests/fixtures/explain/level_words.txt in the shared fixture format
(tests/support/fixture_reader.hpp); doubles are float.hex().

Run: /usr/bin/python3 tools/reference/explain_level_cases.py
"""
import pathlib

import numpy as np
from scipy import stats

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "explain"


def main():
    rng = np.random.default_rng(2024)
    n = 40
    X = np.column_stack([np.round(rng.normal(size=n), 1), np.arange(n, dtype=float), np.full(n, 7.0)])
    ties = np.unique(X[:, 0])
    profiles = np.array([
        [ties[0], 35.5, 7.0],
        [ties[-1], 3.5, 7.0],
        [ties[len(ties) // 2], 36.0, 6.0],
        [ties[3] + 0.05, 3.0, 8.0],
        [ties[0] - 1.0, 20.0, 7.0],
        [ties[-1] + 1.0, 39.0, 7.0],
        [0.0, 0.0, 7.0],
        [X[5, 0], 16.0, 7.0],
    ])
    q = np.array([[stats.percentileofscore(X[:, j], v, kind="mean") / 100 for j, v in enumerate(row)]
                  for row in profiles])
    fits = rng.normal(loc=3.0, scale=2.0, size=n)
    write_entries(OUT_DIR, "level_words.txt", "tools/reference/explain_level_cases.py", [
        ("X", X),
        ("profiles", profiles),
        ("q", q),
        ("fits", fits),
        ("median_40", float(np.median(fits))),
        ("median_39", float(np.median(fits[:39]))),
    ])


if __name__ == "__main__":
    main()
