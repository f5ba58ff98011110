#!/usr/bin/python3
"""Reference fixtures for the importance call of a fitted model, from numpy 1.24, pandas 1.5 and
matplotlib 3.6 (the colours only):

- correlations: DataFrame.corr('pearson' / 'kendall')['y'] of a training table with ties and about
  10 % missing values (pairwise omission), the stage-2 correlations;
- single_*: the one-feature table of a one-predictor model, corr rounded as numpy rounds (rnd 2);
- ghost_*: model-class importance of a linear prediction f = b0 + X beta on 60 rows of 4 correlated
  columns: for each v the ghost A b with A = X without column v and
  b = numpy.linalg.solve(A'A + lambda I, A'x_v), lambda = 1e-12 mean(diag(A'A)) (turbosolve's ridge
  through the origin), IMP_v = mean((beta_v (A b - x_v))^2) / MSPE and its shares;
- colours: LinearSegmentedColormap.from_list(name, colours) through Normalize / TwoSlopeNorm as the
  importance bar chart chooses them, as 0-255 RGB, for the four scales.

Writes tests/fixtures/importance/importance_call.txt. Run: /usr/bin/python3 tools/reference/importance_call_cases.py
"""
import pathlib

import numpy as np
import pandas as pd
from matplotlib.colors import LinearSegmentedColormap, Normalize, TwoSlopeNorm

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "importance"
SCRIPT = "tools/reference/importance_call_cases.py"


def correlations(rng):
    n = 90
    X = np.column_stack([np.round(rng.normal(size=n), 1), rng.integers(0, 4, n).astype(float),
                         rng.uniform(size=n), rng.normal(size=n)])
    for j in range(4):
        X[rng.choice(n, 9, replace=False), j] = np.nan
    y = np.round(X[:, 0] * 2 - np.nan_to_num(X[:, 1]) + rng.normal(size=n), 1)
    df = pd.DataFrame(np.column_stack([X, y]), columns=["a", "b", "c", "d", "y"])
    return [("corr_X", X), ("corr_y", y),
            ("corr_pearson", df.corr(method="pearson")["y"].to_numpy()[:-1]),
            ("corr_kendall", df.corr(method="kendall")["y"].to_numpy()[:-1])]


def single(rng):
    x = np.round(rng.normal(size=40), 1)
    y = np.round(0.6 * x + rng.normal(size=40), 1)
    df = pd.DataFrame({"x": x, "y": y})
    return [("single_x", x), ("single_y", y),
            ("single_pearson", np.round(df.corr(method="pearson").iloc[-1, 0], 2)),
            ("single_kendall", np.round(df.corr(method="kendall").iloc[-1, 0], 2))]


def ghost(rng):
    n = 60
    z = rng.normal(size=(n, 2))
    X = np.column_stack([z[:, 0], 0.8 * z[:, 0] + 0.3 * rng.normal(size=n), z[:, 1], rng.uniform(-1, 1, n)])
    beta = np.array([1.5, -2.0, 0.0, 0.7])
    b0 = 0.25
    y = b0 + X @ beta + rng.normal(scale=0.4, size=n)
    y_hat = b0 + X @ beta
    mspe = np.dot(y - y_hat, y - y_hat) / n
    imp = np.zeros(4)
    for v in range(4):
        A = np.delete(X, v, axis=1)
        G = A.T @ A
        lam = 1e-12 * np.mean(np.diag(G))
        b = np.linalg.solve(G + lam * np.eye(3), A.T @ X[:, v])
        imp[v] = np.mean((beta[v] * (A @ b - X[:, v])) ** 2) / mspe
    return [("ghost_X", X), ("ghost_beta", beta), ("ghost_b0", b0), ("ghost_y", y),
            ("ghost_IMP", imp), ("ghost_rel", imp / imp.sum())]


def colours():
    scales = {
        "gray_to_red": (["lightgray", "#FF0051"], Normalize(vmin=0.0, vmax=0.4), np.linspace(0.0, 0.4, 9)),
        "blue_to_gray": (["#008BFB", "lightgray"], Normalize(vmin=-0.3, vmax=0.0), np.linspace(-0.3, 0.0, 9)),
        "blue_gray_red": (["#008BFB", "lightgray", "#FF0051"], TwoSlopeNorm(vmin=-0.5, vcenter=0.0, vmax=0.5),
                          np.array([-0.2, -0.5, -0.1, 0.0, 0.1, 0.3, 0.5])),
        "teal_gradient": (["#D0F5F3", "#19e6df", "#17CFC8", "#0ABAB5"], Normalize(vmin=0.0, vmax=0.35),
                          np.linspace(0.0, 0.35, 12)),
    }
    entries = []
    for name, (cols, norm, values) in scales.items():
        cmap = LinearSegmentedColormap.from_list(name, cols)
        rgb = np.round(np.array([cmap(norm(v))[:3] for v in values]) * 255.0)
        entries += [(f"colour_{name}_values", values), (f"colour_{name}_rgb", rgb)]
    return entries


def main():
    rng = np.random.default_rng(2405)
    entries = correlations(rng) + single(rng) + ghost(rng) + colours()
    write_entries(OUT_DIR, "importance_call.txt", SCRIPT, entries)


if __name__ == "__main__":
    main()
