#!/usr/bin/python3
"""Reference leaf spreads, truncation constants, leaf bounds and clipped fitted values, in numpy.

Each case is a leaf: a scaled predictor block X, a coefficient vector (intercept first), the leaf's
targets Y, a candidate list and the truncation context (min_samples_trunc, TS, notStationary,
truncGlobal, the training range YLB_root0/YUB_root0 and the caller's bounds y_LB/y_UB). The rules are
followed one by one:
  spreads    range of Y; fewer than 4 distinct values: np.std(Y) for both; else Low = Y[Y < median],
             High = Y[Y >= median], np.std(., ddof=1) of each when both hold more than one value,
             otherwise np.std(Y, ddof=1) for both;
  t*         999 below min_samples_trunc rows, 100 for a non-stationary series, 0.1 without a selected
             slope (|b_j| > 1e-9·max|b|) or candidate, the only candidate, else np.argmin of the clipped
             SSE of every admissible candidate (LB < UB, else +inf) times its weight;
  bounds     max(Ymin − t·σL, y_LB), min(Ymax + t·σH, y_UB); crossed: t = half the smallest positive
             candidate, recomputed once;
  clipping   np.minimum(np.maximum(Y_hat, LB), UB) with the effective bounds (the training range too
             under global truncation).

Writes one file per case under tests/fixtures/tree/leaf_bounds/ (format of
tests/support/fixture_reader.hpp, reals as float.hex). Run: /usr/bin/python3 tools/reference/leaf_bounds_cases.py
"""
import math
import os

import numpy as np

from fixture_io import write_entries

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "tree",
                       "leaf_bounds")
STANDARD = [3, -0.01, -0.02, -0.04, -0.07, -0.11, -0.16, -0.22, -0.29, -0.37, -0.5, -1, -2]
TIME_SERIES = [100] + STANDARD[1:]
INF = math.inf


def leaf_sigmas(Y):
    Ymin, Ymax = np.min(Y), np.max(Y)
    if np.unique(Y).size < 4:
        s = np.std(Y)
        return s, s, Ymin, Ymax
    m = np.median(Y)
    low, high = Y[Y < m], Y[Y >= m]
    if low.size > 1 and high.size > 1:
        return np.std(low, ddof=1), np.std(high, ddof=1), Ymin, Ymax
    s = np.std(Y, ddof=1)
    return s, s, Ymin, Ymax


def penalty_coefs(T, TS):
    w1, step = (1.03, 0.001) if TS else (1.02, 0.0001)
    return np.array([1.0] + [w1 + (j - 1) * step for j in range(1, T)])[:T]


def effective(ctx, lb, ub):
    if ctx["truncGlobal"]:
        return max(lb, ctx["YLB_root0"], ctx["y_LB"]), min(ub, ctx["YUB_root0"], ctx["y_UB"])
    return max(lb, ctx["y_LB"]), min(ub, ctx["y_UB"])


def clip(Y_hat, lb, ub):
    return np.minimum(np.maximum(Y_hat, lb), ub)


def selected(slopes):
    if slopes.size == 0:
        return np.array([], dtype=int)
    M = np.max(np.abs(slopes))
    return np.flatnonzero(np.abs(slopes) > 1e-09 * M)


def get_trunc(ctx, trunc_list, cols_ix, sig, Y, Y_hat):
    if Y.size < ctx["min_samples_trunc"]:
        return 999.0
    if ctx["TS"] and ctx["notStationary"]:
        return 100.0
    if len(cols_ix) == 0 or len(trunc_list) == 0:
        return 0.1
    if len(trunc_list) == 1:
        return float(trunc_list[0])
    _, weighted = search_scores(ctx, trunc_list, sig, Y, Y_hat)
    return float(trunc_list[int(np.argmin(weighted))])


def leaf_bounds(ctx, t, trunc_list, sig):
    sL, sH, Ymin, Ymax = sig
    lb, ub = max(Ymin - t * sL, ctx["y_LB"]), min(Ymax + t * sH, ctx["y_UB"])
    if lb >= ub:
        positive = [c for c in trunc_list if c > 0]
        if positive:
            t = min(positive) / 2
        lb, ub = max(Ymin - t * sL, ctx["y_LB"]), min(Ymax + t * sH, ctx["y_UB"])
    return lb, ub, t


def context(**kw):
    ctx = dict(min_samples_trunc=20, TS=False, notStationary=False, truncGlobal=False, YLB_root0=-INF,
               YUB_root0=INF, y_LB=-INF, y_UB=INF)
    ctx.update(kw)
    return ctx


def leaf(rng, n, k, noise=1.0, outliers=0):
    X = rng.standard_normal((n, k))
    betas = np.concatenate([[1.5], rng.uniform(-2, 2, k)])
    Y = betas[0] + X @ betas[1:] + noise * rng.standard_normal(n)
    if outliers:
        Y[rng.choice(n, outliers, replace=False)] += rng.choice([-1, 1], outliers) * 6 * noise
    return X, betas, Y


def search_scores(ctx, trunc_list, sig, Y, Y_hat):
    """Unweighted and weighted clipped SSE of every candidate."""
    SSE = []
    for t in trunc_list:
        LB, UB = sig[2] - t * sig[0], sig[3] + t * sig[1]
        lb, ub = effective(ctx, LB, UB)
        r = Y - clip(Y_hat, lb, ub)
        SSE.append(r @ r if LB < UB else np.inf)
    SSE = np.array(SSE)
    return SSE, SSE * penalty_coefs(len(trunc_list), ctx["TS"])


def weight_decided_leaves(rng):
    """Random leaves picked where the search's outcome is delicate: the first candidate winning only
    through the weights, a middle candidate winning, and a middle candidate winning over a smaller raw SSE."""
    wanted = {"first_wins_by_weight": None, "middle_candidate_wins": None, "middle_wins_by_weight": None}
    while any(v is None for v in wanted.values()):
        n, k = int(rng.integers(20, 80)), int(rng.integers(1, 4))
        X, b, Y = leaf(rng, n, k, outliers=int(rng.integers(0, 4)))
        betas = b * np.concatenate([[1.0], np.full(k, rng.uniform(0.8, 1.5))])
        raw, weighted = search_scores(context(), STANDARD, leaf_sigmas(Y), Y, betas[0] + X @ betas[1:])
        won, raw_best = int(np.argmin(weighted)), int(np.argmin(raw))
        kind = None
        if won == 0 and raw_best != 0:
            kind = "first_wins_by_weight"
        elif 0 < won < len(STANDARD) - 1 and raw_best != won:
            kind = "middle_wins_by_weight"
        elif 0 < won < len(STANDARD) - 3:
            kind = "middle_candidate_wins"
        if kind and wanted[kind] is None:
            wanted[kind] = (X, betas, Y)
    return wanted


def write_case(name, X, betas, Y, trunc_list, ctx):
    sig = leaf_sigmas(Y)
    Y_hat = betas[0] + X @ betas[1:]
    cols_ix = selected(betas[1:])
    t_search = get_trunc(ctx, trunc_list, cols_ix, sig, Y, Y_hat)
    lb, ub, t_star = leaf_bounds(ctx, t_search, trunc_list, sig)
    elb, eub = effective(ctx, lb, ub)
    Y_hat_star = clip(Y_hat, elb, eub)
    r = Y - Y_hat_star
    entries = [("X", X), ("betas", betas), ("Y", Y), ("trunc_list", np.asarray(trunc_list, dtype=float))]
    entries += [(key, ctx[key]) for key in ("min_samples_trunc", "TS", "notStationary", "truncGlobal")]
    entries += [(key, float(ctx[key])) for key in ("YLB_root0", "YUB_root0", "y_LB", "y_UB")]
    entries += [("sigma_YL", sig[0]), ("sigma_YH", sig[1]), ("Ymin", sig[2]), ("Ymax", sig[3]),
                ("num_selected", len(cols_ix)), ("Y_hat", Y_hat), ("t_search", t_search), ("yLB", lb),
                ("yUB", ub), ("t_star", t_star), ("effective_LB", elb), ("effective_UB", eub),
                ("Y_hat_star", Y_hat_star), ("SSE", r @ r)]
    write_entries(OUT_DIR, name + ".txt", "tools/reference/leaf_bounds_cases.py", entries)


def main():
    rng = np.random.default_rng(20240612)
    cases = []

    def add(name, X, betas, Y, trunc_list=STANDARD, **kw):
        cases.append((name, X, betas, Y, list(trunc_list), context(**kw)))

    # Ordinary leaves whose outliers make clipping matter, so the weights decide between candidates.
    for i, (n, k, outl) in enumerate([(40, 3, 3), (60, 2, 6), (25, 4, 2), (120, 5, 10)]):
        X, b, Y = leaf(rng, n, k, outliers=outl)
        # Fitted values that overshoot the observed range, as a poor leaf model's do.
        add(f"search_{i}", X, b * np.concatenate([[1.0], np.full(k, 1.6)]), Y)

    for name, (X, b, Y) in weight_decided_leaves(rng).items():
        add(name, X, b, Y)

    X, b, _ = leaf(rng, 30, 2)
    add("three_distinct", X, b, rng.choice([1.0, 2.5, 4.0], 30))
    X, b, _ = leaf(rng, 31, 2)
    add("ties_at_median", X, b, np.concatenate([rng.uniform(0, 1, 10), np.full(11, 1.5), rng.uniform(2, 3, 10)]))
    X, b, _ = leaf(rng, 24, 2)
    add("one_value_below_median", X, b, np.concatenate([[-3.0], np.full(12, 2.0), rng.uniform(2.5, 4, 11)]))
    X, b, _ = leaf(rng, 24, 2)
    add("median_tie_leaves_low_single", X, b, np.concatenate([[0.0], np.full(15, 1.0), [1.2, 1.9, 2.2, 3, 4, 5, 6, 7]]))

    X, b, Y = leaf(rng, 30, 3)
    add("one_candidate", X, b, Y, trunc_list=[2.5])
    add("empty_candidate_list", X, b, Y, trunc_list=[])
    add("no_selected_slope", X, np.array([Y.mean(), 0.0, 0.0, 0.0]), Y)
    add("tiny_slope_not_counted", X, np.array([1.0, 1.0, 1e-10, -2.0]), Y)
    add("nineteen_rows", X[:19], b, Y[:19])
    add("twenty_rows", X[:20], b, Y[:20])

    X, b, _ = leaf(rng, 25, 2)
    Y_narrow = 10 + 0.01 * rng.standard_normal(25)
    add("every_candidate_inadmissible", X, b, Y_narrow, trunc_list=[-5.0, -8.0, -10.0])
    add("inadmissible_first_candidate", X, b, Y_narrow, trunc_list=[-400.0, 1.0, 0.5])
    add("fallback_without_positive_candidate", X, b, Y_narrow, trunc_list=[-400.0])

    X, b, Y = leaf(rng, 40, 2)
    mid = float(np.median(Y))
    add("crossed_caller_bounds", X, b, Y, y_LB=mid + 0.5, y_UB=mid - 0.5)
    add("caller_bounds_inside_range", X, b, Y, y_LB=mid - 1.0, y_UB=mid + 1.0)
    add("global_truncation", X, b * 1.8, Y, truncGlobal=True, YLB_root0=float(np.min(Y)) + 0.2,
        YUB_root0=float(np.max(Y)) - 0.2)

    X, b, Y = leaf(rng, 50, 3, outliers=5)
    add("time_series_list", X, b * np.array([1.0, 1.7, 1.7, 1.7]), Y, trunc_list=TIME_SERIES, TS=True)
    add("time_series_not_stationary", X, b, Y, trunc_list=TIME_SERIES, TS=True, notStationary=True)
    add("not_stationary_outside_time_series", X, b * np.array([1.0, 1.7, 1.7, 1.7]), Y, notStationary=True)

    for name, X, betas, Y, trunc_list, ctx in cases:
        write_case(name, X, betas, Y, trunc_list, ctx)


if __name__ == "__main__":
    main()
