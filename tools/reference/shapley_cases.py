#!/usr/bin/python3
"""Brute-force Shapley values of one row for the explainer tests.

The prediction function is a small piecewise-linear model: a complete tree of depth 2 (three splits,
value <= threshold or missing goes left) whose four leaves each hold a linear model with intercept,
applied to the row with missing values replaced by a fill value per feature. The C++ test evaluates
the same function from the parameters stored here.

Every coalition S of the p features is evaluated as the mean prediction over the background rows with
the columns of S set to the row's values; contribution j = sum over S without j of
|S|!(p - |S| - 1)!/p! (v(S + j) - v(S)); the base value is the mean prediction over the background.

Writes tests/fixtures/shapley/<case>.txt in the shared fixture format (tests/support/fixture_reader.hpp).

Run: /usr/bin/python3 tools/reference/shapley_cases.py
"""
import itertools
import math
import pathlib

import numpy as np

from fixture_io import write_entries

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "shapley"


def tree_predict(Z, split_feature, split_threshold, leaf_coef, fill):
    """Rows of Z through the depth-2 tree; node 0 splits first, nodes 1 and 2 below it."""
    def goes_left(node, rows):
        values = rows[:, split_feature[node]]
        return np.isnan(values) | (values <= split_threshold[node])

    first = goes_left(0, Z)
    leaf = np.where(first, np.where(goes_left(1, Z), 0, 1), np.where(goes_left(2, Z), 2, 3))
    filled = np.where(np.isnan(Z), fill, Z)
    coef = leaf_coef[leaf]
    return coef[:, 0] + np.sum(coef[:, 1:] * filled, axis=1)


def brute_force(predict, background, x):
    p = background.shape[1]
    worth = {}
    for size in range(p + 1):
        for S in itertools.combinations(range(p), size):
            Z = background.copy()
            Z[:, list(S)] = x[list(S)]
            worth[frozenset(S)] = np.mean(predict(Z))
    values = np.zeros(p)
    for j in range(p):
        others = [i for i in range(p) if i != j]
        for size in range(p):
            weight = math.factorial(size) * math.factorial(p - size - 1) / math.factorial(p)
            for S in itertools.combinations(others, size):
                values[j] += weight * (worth[frozenset(S) | {j}] - worth[frozenset(S)])
    return values


def write_case(name, about, rng, p, n, missing=False, constant_column=None):
    background = rng.normal(0.0, 2.0, (n, p))
    x = rng.normal(0.0, 2.0, p)
    if missing:
        background[rng.random((n, p)) < 0.15] = np.nan
        x[rng.integers(0, p)] = np.nan
    if constant_column is not None:
        background[:, constant_column] = 1.75
        x[constant_column] = 1.75
    split_feature = rng.choice(p, 3, replace=p < 3)
    split_threshold = np.array([np.nanquantile(background[:, j], q) for j, q in zip(split_feature, (0.5, 0.3, 0.7))])
    leaf_coef = rng.normal(0.0, 1.5, (4, p + 1))
    fill = rng.normal(0.0, 1.0, p)

    def predict(Z):
        return tree_predict(Z, split_feature, split_threshold, leaf_coef, fill)

    values = brute_force(predict, background, x)
    base_value = np.mean(predict(background))
    prediction = predict(x[None, :])[0]
    write_entries(OUT, f"{name}.txt", "tools/reference/shapley_cases.py", [
        ("about", about),
        ("split_feature", np.asarray(split_feature, dtype=float)),
        ("split_threshold", split_threshold),
        ("leaf_coef", leaf_coef),
        ("fill", fill),
        ("background", background),
        ("x", x),
        ("base_value", base_value),
        ("prediction", prediction),
        ("values", values),
    ])


def main():
    rng = np.random.default_rng(20240917)
    write_case("one_feature", "one feature, 30 background rows", rng, 1, 30)
    write_case("three_features", "three features, 30 background rows", rng, 3, 30)
    write_case("five_missing", "five features with missing values in the background and the row", rng, 5, 30,
               missing=True)
    write_case("eight_constant", "eight features, one of them constant and equal to the row's value", rng, 8, 30,
               constant_column=4)
    write_case("eight_features", "eight features, 30 background rows", rng, 8, 30)


if __name__ == "__main__":
    main()
