#!/usr/bin/python3
"""Reference encodings for the target encoder tests, computed with numpy/pandas from the smoothing
formula: with tau2 the population variance of the target and, per category of n rows, sigma2 its
population variance within the category,

    lambda = n * tau2 / (n * tau2 + sigma2),  encoding = lambda * category_mean + (1 - lambda) * mean(y),

and mean(y) where lambda is undefined (0/0) and for categories not seen in training.

Category keys: a text stays as it is, an integral number is keyed by its integer digits (3 and 3.0 are
one category), any other number by Python's repr, and a missing entry by "NaN". Categories are listed
in ascending character-code order.

Writes tests/fixtures/target_encoder/<case>.txt in the shared fixture format
(tests/support/fixture_reader.hpp). Columns are `names`, then `kind_<name>` (text, integer or real)
and `cells_<name>` for the training table and `query_cells_<name>` for the query table; a missing
text cell is the token <missing>, a missing number `nan`; numbers are float.hex().

Run: /usr/bin/python3 tools/reference/target_encoder_cases.py
"""
import math
import pathlib

import numpy as np
import pandas as pd

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "target_encoder"
MISSING = "<missing>"


def hexf(x):
    x = float(x)
    return "nan" if math.isnan(x) else x.hex()


def is_missing(v):
    return v is None or (isinstance(v, float) and math.isnan(v))


def key(v):
    if is_missing(v):
        return "NaN"
    if isinstance(v, str):
        return v
    if isinstance(v, (int, np.integer)):
        return str(int(v))
    v = float(v)
    if math.isfinite(v) and v == math.trunc(v):
        return str(int(v))
    return repr(v)


def encoder(keys, y):
    y = np.asarray(y, dtype=float)
    overall = np.mean(y)
    tau2 = np.var(y)
    frame = pd.DataFrame({"key": keys, "y": y})
    groups = frame.groupby("key")["y"]
    n = groups.size()
    means = groups.mean()
    sigma2 = groups.var(ddof=0)
    with np.errstate(invalid="ignore", divide="ignore"):
        lam = n * tau2 / (n * tau2 + sigma2)
    enc = np.where(np.isnan(lam), overall, lam * means + (1 - lam) * overall)
    table = dict(zip(n.index, enc))
    return {k: table[k] for k in sorted(table)}, overall


def cell_token(kind, v):
    if kind == "text":
        return MISSING if is_missing(v) else v
    if kind == "integer":
        return str(int(v))
    return hexf(v)


def number(v):
    return float("nan") if is_missing(v) else float(v)


def encode(columns, kinds, cat_cols, encoders, n_rows):
    out = np.empty((n_rows, len(columns)))
    for j, name in enumerate(columns):
        for r, v in enumerate(columns[name]):
            if name in cat_cols:
                table, overall = encoders[name]
                out[r, j] = table.get(key(v), overall)
            else:
                out[r, j] = number(v)
    return out


def write_case(name, about, kinds, train, y, query, cat_cols):
    names = list(kinds)
    n = len(y)
    encoders = {c: encoder([key(v) for v in train[c]], y) for c in cat_cols}
    text = f"# {about}\n"
    text += "names " + " ".join(names) + "\n"
    text += "cat_cols " + " ".join(cat_cols) + "\n"
    for c in names:
        text += f"kind_{c} {kinds[c]}\n"
        text += f"cells_{c} " + " ".join(cell_token(kinds[c], v) for v in train[c]) + "\n"
        qkind = "real" if kinds[c] == "integer" else kinds[c]
        text += f"query_cells_{c} " + " ".join(cell_token(qkind, v) for v in query[c]) + "\n"
    text += "y " + " ".join(hexf(v) for v in y) + "\n"
    for c in cat_cols:
        table, overall = encoders[c]
        text += f"table_keys_{c} " + " ".join(table) + "\n"
        text += f"table_values_{c} " + " ".join(hexf(v) for v in table.values()) + "\n"
        text += f"target_mean_{c} {hexf(overall)}\n"
    for key_name, cols in (("train_encoded", train), ("query_encoded", query)):
        m = encode(cols, kinds, cat_cols, encoders, len(next(iter(cols.values()))))
        text += f"{key_name} {m.shape[0]} {m.shape[1]}\n"
        text += "\n".join("  " + " ".join(hexf(x) for x in row) for row in m) + "\n"
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / f"{name}.txt").write_text(text)


def main():
    rng = np.random.default_rng(123)

    n = 30
    city = list(rng.choice(["Oslo", "Bergen", "Aalborg", "bergen"], n))
    for r in (3, 11, 17):
        city[r] = None
    grade = list(rng.choice(["A", "B", "C"], n))
    grade[5] = "solo"
    x1 = rng.normal(0.0, 1.0, n)
    y = rng.normal(10.0, 3.0, n) + np.array([{"Oslo": 4.0, "Bergen": -2.0}.get(c, 0.0) for c in city])
    query = {"city": ["Oslo", "Tromso", None, "bergen", "Aalborg"],
             "x1": [0.5, -1.0, float("nan"), 2.0, 0.0],
             "grade": ["solo", "B", "D", None, "A"]}
    write_case("text_categories",
               "text categories with missing entries and a one-row category; query with unseen ones",
               {"city": "text", "x1": "real", "grade": "text"},
               {"city": city, "x1": list(x1), "grade": grade}, y, query, ["city", "grade"])

    n = 25
    code = list(rng.choice([1, 2, 3, 10, 20], n))
    code2 = [float(v) for v in rng.choice([0, 4, 7], n)]
    code2[2] = float("nan")
    code2[9] = float("nan")
    x = rng.uniform(-2.0, 2.0, n)
    y = 2.0 * np.array(code, dtype=float) + rng.normal(0.0, 1.0, n)
    query = {"code": [10.0, 2.0, 99.0, 1.0], "x": [0.25, 1.5, -0.5, 0.0],
             "code2": [4.0, float("nan"), 7.0, 5.0]}
    write_case("integer_codes",
               "an integer-coded column and a float-coded one with missing values; query as floats",
               {"code": "integer", "x": "real", "code2": "real"},
               {"code": code, "x": list(x), "code2": code2}, y, query, ["code", "code2"])

    n = 8
    y = np.full(n, 4.0)
    query = {"kind": ["p", "zz", None], "w": [1.0, 2.0, 3.0]}
    write_case("constant_target", "a constant target: every encoding is the target mean",
               {"kind": "text", "w": "real"},
               {"kind": ["p", "q", "p", "r", "q", "p", None, "r"], "w": list(rng.normal(0, 1, n))},
               y, query, ["kind"])


if __name__ == "__main__":
    main()
