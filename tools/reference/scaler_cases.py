#!/usr/bin/python3
"""Reference values of scikit-learn 1.2's RobustScaler(), StandardScaler() and
MinMaxScaler(feature_range=(-1, 1)) for the scaler tests.

Each case is a training matrix X (row-major, as numpy builds it) and a query matrix Xq. For every kind
the fixture holds the fitted attributes and the transforms of X and Xq. The cases put the awkward
columns side by side: a constant column, a column whose 25th and 75th percentiles coincide, a
large-offset column, a column with a spread below 10·eps, and missing values (ignored in fitting).

Writes tests/fixtures/scalers/<case>.txt in the shared fixture format (tests/support/fixture_reader.hpp);
doubles are float.hex() so they are read back exactly, missing values are `nan`.

Run: /usr/bin/python3 tools/reference/scaler_cases.py
"""
import pathlib

import numpy as np
from sklearn.preprocessing import MinMaxScaler, RobustScaler, StandardScaler

from fixture_io import hexf, matrix, vector

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "scalers"


def write_case(name, about, X, Xq):
    X = np.ascontiguousarray(X, dtype=float)
    Xq = np.ascontiguousarray(Xq, dtype=float)
    text = f"# {about}\n" + matrix("X", X) + matrix("Xq", Xq)

    robust = RobustScaler().fit(X)
    text += vector("robust_center", robust.center_) + vector("robust_scale", robust.scale_)
    text += matrix("robust_train", robust.transform(X)) + matrix("robust_query", robust.transform(Xq))

    standard = StandardScaler().fit(X)
    text += vector("standard_center", standard.mean_) + vector("standard_scale", standard.scale_)
    text += matrix("standard_train", standard.transform(X)) + matrix("standard_query", standard.transform(Xq))

    minmax = MinMaxScaler(feature_range=(-1, 1)).fit(X)
    # scale_ = 2 / R with R the range (1 where it is below 10·eps); min_ = -1 - data_min_ · scale_.
    text += vector("minmax_data_min", minmax.data_min_) + vector("minmax_scale", minmax.scale_)
    text += matrix("minmax_train", minmax.transform(X)) + matrix("minmax_query", minmax.transform(Xq))

    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / f"{name}.txt").write_text(text)


def main():
    rng = np.random.default_rng(20240611)

    n = 41
    zero_iqr = np.full(n, 5.0)
    zero_iqr[:6] = rng.normal(0, 10, 6)  # outliers outside the middle half
    X = np.column_stack([
        rng.normal(3.0, 2.0, n),                  # plain
        np.full(n, 7.25),                         # constant
        zero_iqr,                                 # 25th = 75th percentile
        1e9 + rng.normal(0.0, 1.0, n),            # large offset
        rng.exponential(1.0, n) ** 3,             # skewed
    ])
    Xq = np.column_stack([
        rng.normal(3.0, 4.0, 6), np.array([7.25, 0.0, 8.0, 7.25, -3.0, 7.25]),
        rng.normal(5.0, 3.0, 6), 1e9 + rng.normal(0.0, 3.0, 6), rng.normal(1.0, 5.0, 6),
    ])
    write_case("awkward_columns", "plain, constant, zero-IQR, large-offset and skewed columns; 41 rows", X, Xq)

    # An even number of rows (median between two values, interpolated quartiles) and a spread
    # far below 10·eps that every kind treats as zero.
    X = np.array([
        [1.0, 1.0, 10.0],
        [4.0, 1.0 + 2.0 ** -52, 30.0],
        [2.0, 1.0, 10.0],
        [8.0, 1.0 + 2.0 ** -51, 20.0],
    ])
    Xq = np.array([[0.0, 1.0, 40.0], [5.0, 2.0, 10.0]])
    write_case("four_rows_tiny_spread", "four rows; column 1 varies by a few ulps", X, Xq)

    X = np.column_stack([
        rng.normal(0.0, 1.0, 12), rng.uniform(-5, 5, 12), rng.integers(0, 4, 12).astype(float),
    ])
    X[[1, 5, 9], 0] = np.nan
    X[[0, 11], 1] = np.nan
    Xq = np.array([[0.5, np.nan, 2.0], [np.nan, 1.0, 0.0]])
    write_case("missing_values", "missing entries are ignored by fitting and stay missing", X, Xq)


if __name__ == "__main__":
    main()
