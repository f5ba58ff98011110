#!/usr/bin/python3
"""Reference folds of scikit-learn 1.2's KFold(k, shuffle=True, random_state=seed) and
TimeSeriesSplit(k) for the fold-splitter tests.

For every (n, k) the fixture holds one integer per row: the number of the fold whose test part holds
that row (-1 when no test part holds it, which only time-series folds leave). Training parts are the
complement (k-fold) or every row before the test block (time series); the test checks both.

Writes tests/fixtures/learn/folds.txt in the shared fixture format (tests/support/fixture_reader.hpp).

Run: /usr/bin/python3 tools/reference/folds_cases.py
"""
import pathlib

import numpy as np
from sklearn.model_selection import KFold, TimeSeriesSplit

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "learn" / "folds.txt"

SHUFFLED = [(n, k) for n in range(2, 26) for k in range(2, min(n, 7) + 1)]
SHUFFLED += [(100, 5), (101, 3), (257, 10), (1000, 5), (1001, 7), (4099, 5)]
SEEDS = {(1000, 5): [0, 1, 42, 2**32 - 1]}
SERIES = [(n, k) for n in range(3, 26) for k in range(2, min(n - 1, 7) + 1)] + [(100, 5), (1001, 4)]


def fold_ids(n, splits):
    ids = np.full(n, -1, dtype=int)
    for f, (train, test) in enumerate(splits):
        assert (ids[test] == -1).all()
        ids[test] = f
    return ids


def line(key, ids):
    return key + " " + " ".join(str(int(i)) for i in ids) + "\n"


def main():
    text = "# fold of each row's test part: kfold_<n>_<k>_<seed>, series_<n>_<k>\n"
    for n, k in SHUFFLED:
        for seed in [123] + SEEDS.get((n, k), []):
            splits = list(KFold(k, shuffle=True, random_state=seed).split(np.zeros((n, 1))))
            text += line(f"kfold_{n}_{k}_{seed}", fold_ids(n, splits))
    for n, k in SERIES:
        splits = list(TimeSeriesSplit(k).split(np.zeros((n, 1))))
        for train, test in splits:
            assert (train == np.arange(test[0])).all()
        text += line(f"series_{n}_{k}", fold_ids(n, splits))
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text(text)


if __name__ == "__main__":
    main()
