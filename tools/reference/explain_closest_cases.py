#!/usr/bin/python3
"""Reference rows of the explanation's closest-profile search and extreme profiles, with numpy.

A depth-1 tree splits x0 <= 0 (a missing x0 goes right) into leaves 2 and 3, each with a linear model
over the four predictors (unscaled). 70 training rows of uniform values rounded to two decimals,
about 10% of the cells missing (filled by the column medians, the imputation statistics); the stored
fitted values are rounded to one decimal, and several rows are given the highest and the lowest value.
The root scaler is a robust one (median and interquartile range of the filled columns).

The closest row: the leaf rows of the profile scaled by the root scaler, squared distances to the
profile by np.nansum over the columns (a profile's missing value skips its column), an ascending
stable order, and the first row whose fitted value meets pred + min_diff (aim increase) or
pred - min_diff (aim decrease) and that is not a copy of the profile (every value equal, missing
equal to missing). The extremes: the rows whose fitted value is the largest (smallest), and among
them the one nearest to the profile by the same distance, the first on equal distances (np.argmin).

Profiles: a training row (whose fitted value is raised above its prediction, so that it meets the
threshold and only the copy test rejects it; a duplicate of it stands further down), the same row
with one value missing (its training row is then no copy), fresh rows, one with a missing x0, one
with every value but x0 missing, and a training row with a missing value under the aim its rounded
fitted value meets (so that only the copy test, missing equal to missing, rejects it).

Writes tests/fixtures/explain/closest_profile.txt in the shared fixture format
(tests/support/fixture_reader.hpp); doubles are float.hex().

Run: /usr/bin/python3 tools/reference/explain_closest_cases.py
"""
import pathlib

import numpy as np

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "explain"
N, P = 70, 4
LEFT = np.array([0.5, 1.5, -2.0, 0.75, 1.0])   # intercept, then one slope per predictor
RIGHT = np.array([-1.0, 0.5, 1.25, -0.5, 2.0])


def leaf_of(x):
    return 3 if np.isnan(x[0]) or x[0] > 0 else 2


def predict(x, stats):
    filled = np.where(np.isnan(x), stats, x)
    b = LEFT if leaf_of(x) == 2 else RIGHT
    return b[0] + float(np.dot(b[1:], filled))


def scaled(M, center, scale):
    return (M - center) / scale


def same_profile(a, b):
    return all((u == v) or (np.isnan(u) and np.isnan(v)) for u, v in zip(a, b))


def closest_row(X, X_filled, fits, leaves, x, pred, aim, min_diff, center, scale):
    rows = np.flatnonzero(leaves == leaf_of(x))
    d = np.nansum((scaled(X_filled[rows], center, scale) - scaled(x, center, scale)) ** 2, axis=1)
    for i in np.argsort(d, kind="stable"):
        candidate = fits[rows[i]]
        ok = candidate >= pred + min_diff if aim == "increase" else candidate <= pred - min_diff
        if ok and not same_profile(X[rows[i]], x):
            return int(rows[i])
    return -1


def extreme_row(X_filled, fits, target, x, center, scale):
    tied = np.flatnonzero(fits == target)
    dists = [np.nansum((scaled(x, center, scale) - scaled(X_filled[i], center, scale)) ** 2) for i in tied]
    return int(tied[np.argmin(dists)])


def main():
    rng = np.random.default_rng(77)
    X = np.round(rng.uniform(-1, 1, size=(N, P)), 2)
    X[rng.uniform(size=(N, P)) < 0.1] = np.nan
    X[5] = [0.31, -0.42, 0.77, 0.12]  # the row that is also a profile
    X[40] = X[5]                      # and its duplicate
    stats = np.nanmedian(X, axis=0)
    X_filled = np.where(np.isnan(X), stats, X)
    center = np.median(X_filled, axis=0)
    q75, q25 = np.percentile(X_filled, [75, 25], axis=0)
    scale = q75 - q25
    leaves = np.array([leaf_of(x) for x in X])
    fits = np.round(np.array([predict(x, stats) for x in X]), 1)
    fits[5] = fits[40] = np.round(predict(X[5], stats) + 1.0, 1)
    fits[[12, 27, 66]] = fits.max()  # rows sharing the extremes
    fits[[9, 50]] = fits.min()

    near5 = X[5].copy()
    near5[2] = np.nan
    profiles = [
        (X[5], "increase", 0),
        (X[5], "decrease", 0),
        (near5, "increase", 0),
        (np.array([-0.2, 0.1, np.nan, 0.4]), "increase", 0.5),
        (np.array([0.6, -0.3, 0.2, -0.8]), "decrease", 0.5),
        (np.array([0.6, -0.3, 0.2, -0.8]), "decrease", -0.3),
        (np.array([np.nan, 0.5, -0.5, 0.25]), "increase", 0),
        (np.array([-0.7, np.nan, np.nan, np.nan]), "decrease", 0),
        (np.array([0.05, 0.9, 0.9, 0.9]), "increase", 5.0),
    ]
    r = next(i for i in range(N) if np.isnan(X[i]).any() and i not in (5, 40, 9, 12, 27, 50, 66))
    profiles.append((X[r], "increase" if fits[r] >= predict(X[r], stats) else "decrease", 0))
    entries = [("X", X), ("fits", fits), ("leaves", leaves), ("stat_vals", stats), ("center", center),
               ("scale", scale), ("left", LEFT), ("right", RIGHT), ("cases", len(profiles))]
    for k, (x, aim, min_diff) in enumerate(profiles):
        pred = predict(x, stats)
        entries += [
            (f"x_{k}", x), (f"aim_{k}", aim), (f"min_diff_{k}", float(min_diff)),
            (f"closest_{k}", closest_row(X, X_filled, fits, leaves, x, pred, aim, min_diff, center, scale)),
            (f"max_{k}", extreme_row(X_filled, fits, fits.max(), x, center, scale)),
            (f"min_{k}", extreme_row(X_filled, fits, fits.min(), x, center, scale)),
        ]
    write_entries(OUT_DIR, "closest_profile.txt", "tools/reference/explain_closest_cases.py", entries)


if __name__ == "__main__":
    main()
