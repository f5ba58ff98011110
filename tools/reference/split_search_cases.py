"""Independent brute force of the tree's split search: for seeded data sets with missing values and an
encoded categorical column, the best split of the root and of both its children, every candidate's
sides fitted by numpy least squares from scratch. Writes tests/fixtures/split_search/data_NN.txt."""
import os

import numpy as np

from fixture_io import write_entries

OUT = os.path.join(os.path.dirname(__file__), "..", "..", "tests", "fixtures", "split_search")
N, P, CAT = 160, 6, 4          # rows, predictor columns, the categorical column
MAX_DEPTH, STOPPING_R2 = 3, 0.95


def make_data(seed):
    rng = np.random.default_rng(seed)
    X = rng.uniform(-1.0, 1.0, size=(N, P))
    X[:, 3] = np.round(X[:, 3] * 4.0)                                   # few distinct values
    X[:, CAT] = rng.choice([0.8, 1.9, 2.4, 3.7], size=N)                 # encoded categories
    X[:, 5] = 50.0 + 10.0 * X[:, 5]                                      # away from zero
    y = (3.0 * (X[:, 0] > 0.2) + 2.0 * X[:, 1] * (X[:, 2] <= 0.1) + 0.8 * X[:, CAT]
         + 0.05 * X[:, 5] + 0.3 * rng.standard_normal(N))
    share = 0.2 * seed / 19.0                                            # 0 % to 20 % missing
    for j in (0, 1, 2, 3, 5):
        X[rng.uniform(size=N) < share, j] = np.nan
    if seed % 3 == 1:                                                    # missing rows in a high regime
        y[np.isnan(X[:, 0])] += 2.5
    return X, y


def fill(X, stat_vals):
    out = X.copy()
    for k, j in enumerate(j for j in range(P) if j != CAT):
        out[np.isnan(out[:, j]), j] = stat_vals[k]
    return out


def unique_values(sorted_vals):
    out = [sorted_vals[0]]
    missing_seen = np.isnan(sorted_vals[0])
    for v in sorted_vals[1:]:
        if np.isnan(v):
            if not missing_seen:
                out.append(v)
            missing_seen = True
        elif np.isnan(out[-1]) or v != out[-1]:
            out.append(v)
    return np.array(out)


def should_skip(u, F, depth):
    if depth == 0 or depth + 1 == MAX_DEPTH:
        return u > 250 / 2 ** depth and u * F > 1000.0 / 2 ** depth
    return u > 25 / 2 ** depth and u * F > 100.0 / 2 ** depth


def sse_fit(Xf, y, nc, lo, hi):
    if len(y) <= 1 or len(nc) == 0:
        return np.sum((y - np.mean(y)) ** 2)
    A = np.column_stack([np.ones(len(y)), Xf[:, nc]])
    beta = np.linalg.lstsq(A, y, rcond=None)[0]
    fitted = np.clip(A @ beta, lo, hi)
    return np.sum((y - fitted) ** 2)


def sst(y):
    if len(y) <= 1:
        return 1e-9
    s = y @ y - np.sum(y) ** 2 / len(y)
    return s if s > 0 else 1e-9


def best_split(X, y, stat_vals, depth, lo, hi):
    n = len(y)
    Xf = fill(X, stat_vals)
    nc = [j for j in range(P) if np.any(Xf[:, j] != Xf[0, j])]
    sse_parent = sse_fit(Xf, y, nc, lo, hi)
    best, best_red, min_samples = None, -np.inf, P + 1

    def score(mask, kind, j, t):
        nonlocal best, best_red
        sl, sr = sse_fit(Xf[mask], y[mask], nc, lo, hi), sse_fit(Xf[~mask], y[~mask], nc, lo, hi)
        red = sse_parent - (sl + sr)
        r2l, r2r = 1 - sl / sst(y[mask]), 1 - sr / sst(y[~mask])
        if red > best_red:
            best, best_red = (kind, j, t, red, r2l, r2r, mask.copy()), red
        return min(r2l, r2r) > STOPPING_R2

    for j in range(P):
        col = X[:, j]
        vals = np.concatenate([np.sort(col[~np.isnan(col)]), col[np.isnan(col)]])
        u = unique_values(vals)
        if len(u) <= 1:
            continue
        missing = np.isnan(col)
        has_missing = np.isnan(u[-1])
        present = u[:-1] if has_missing else u
        if j != CAT and should_skip(len(u), P, depth):
            present = present[::2]
        thresholds = (present[:-1] + present[1:]) / 2
        kinds = [2, 3] if has_missing else [2]
        if has_missing and missing.sum() > min_samples and (~missing).sum() > min_samples:
            if score(missing, 1, j, 12321.0):
                return best
        for kind in kinds:
            for t in thresholds:
                mask = (~missing & (col <= t)) if kind == 2 else (missing | (col <= t))
                left, right = mask.sum(), n - mask.sum()
                if left > min_samples and right > min_samples:
                    if score(mask, kind, j, t):
                        return best
                elif right <= min_samples:
                    break
    return best


def entries_of(prefix, split):
    if split is None:
        return [(prefix + "_found", False)]
    kind, j, t, red, r2l, r2r, _ = split
    return [(prefix + "_found", True), (prefix + "_type", int(kind)), (prefix + "_feature", int(j)),
            (prefix + "_threshold", float(t)), (prefix + "_SSE_red", float(red)),
            (prefix + "_R2_left", float(r2l)), (prefix + "_R2_right", float(r2r))]


def main():
    for seed in range(20):
        X, y = make_data(seed)
        stat_vals = np.array([np.nanmedian(X[:, j]) for j in range(P) if j != CAT])
        lo, hi = y.min(), y.max()
        root = best_split(X, y, stat_vals, 0, lo, hi)
        entries = [("X", X), ("y", y), ("stat_vals", stat_vals), ("catvar", int(CAT))]
        entries += entries_of("root", root)
        mask = root[6]
        for name, rows in (("left", mask), ("right", ~mask)):
            r2 = root[4] if name == "left" else root[5]
            child = best_split(X[rows], y[rows], stat_vals, 1, lo, hi) if rows.sum() > 6 and r2 < STOPPING_R2 else None
            entries += entries_of(name, child)
        write_entries(OUT, f"data_{seed:02d}.txt", "tools/reference/split_search_cases.py", entries)


if __name__ == "__main__":
    main()
