#!/usr/bin/python3
"""Reference description-length pruning of leaf models, in numpy with np.linalg.lstsq refits.

A leaf is a scaled predictor block X, its targets y and a regularised fit (coefficients, selected
slopes) whose fitted values are clipped by the truncation rules of leaf_bounds_cases.py. Pruning is
followed step by step: the weakest active slope (smallest magnitude, first on ties) is dropped, the
rest refitted by least squares with an intercept, the refit's fitted values truncated afresh, and the
smaller model kept while
    C(k, SSE) = n·ln(max(SSE, 1e-12)/n) + 2·k·(√n − 1)/√n + 2·ln(k)/√n
does not increase. Every step's candidate (positions, criterion, accepted or not) and the final model
are written, with its coefficients in the data's units for a given scaler (centre and scale).

Writes one file per case under tests/fixtures/tree/mdl_pruning/. Run: /usr/bin/python3 tools/reference/mdl_pruning_cases.py
"""
import math
import os

import numpy as np

from fixture_io import write_entries
from leaf_bounds_cases import STANDARD, context, effective, get_trunc, leaf_bounds, leaf_sigmas, clip, selected

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "tree",
                       "mdl_pruning")


def criterion(n, k, SSE):
    w_lin = (math.sqrt(n) - 1) / math.sqrt(n)
    w_log = 1 / math.sqrt(n)
    return n * math.log(max(SSE, 1e-12) / n) + 2 * k * w_lin + 2 * math.log(k) * w_log


def Y_hat_star(ctx, betas, X, trunc_list, sig, y):
    Y_hat = betas[0] + X @ betas[1:]
    t = get_trunc(ctx, trunc_list, selected(betas[1:]), sig, y, Y_hat)
    lb, ub, _ = leaf_bounds(ctx, t, trunc_list, sig)
    return clip(Y_hat, *effective(ctx, lb, ub))


def lstsq_with_intercept(X, y):
    A = np.column_stack([np.ones(X.shape[0]), X])
    return np.linalg.lstsq(A, y, rcond=None)[0]


def prune(ctx, cols_ix, leaf_betas, leaf_Y_hat, leaf_SSE, X, y, trunc_list, sig):
    n, p = X.shape
    steps = []
    active = list(cols_ix)
    if not active:
        return leaf_betas, 0, leaf_Y_hat, leaf_SSE, steps, None
    current = np.concatenate([[leaf_betas[0]], leaf_betas[np.array(active) + 1]])
    current_C = criterion(n, len(active) + 1, leaf_SSE)
    first_C = current_C
    while len(active) > 1:
        weakest = int(np.argmin(np.abs(current[1:])))
        candidate = [j for k, j in enumerate(active) if k != weakest]
        betas = lstsq_with_intercept(X[:, candidate], y)
        Y_hat = Y_hat_star(ctx, betas, X[:, candidate], trunc_list, sig, y)
        r = y - Y_hat
        SSE = r @ r
        C = criterion(n, len(candidate) + 1, SSE)
        accepted = C <= current_C
        steps.append((candidate, C, accepted))
        if not accepted:
            break
        active, current, current_C, leaf_Y_hat, leaf_SSE = candidate, betas, C, Y_hat, SSE
    out = np.zeros(p + 1)
    out[0] = current[0]
    out[np.array(active) + 1] = current[1:]
    return out, len(active), leaf_Y_hat, leaf_SSE, steps, first_C


def unscale(betas, center, scale):
    slopes = betas[1:] / scale
    return np.concatenate([[betas[0] - center @ slopes], slopes])


def write_case(name, X, y, leaf_betas, cols_ix, ctx, trunc_list=STANDARD):
    n, p = X.shape
    sig = leaf_sigmas(y)
    # The regularised fit's own clipped fitted values and SSE, as the leaf model leaves them.
    leaf_Y_hat = Y_hat_star(ctx, leaf_betas, X, trunc_list, sig, y)
    leaf_SSE = (y - leaf_Y_hat) @ (y - leaf_Y_hat)
    center = np.linspace(-1.0, 2.0, p)
    scale = np.linspace(0.5, 3.0, p)
    betas, p_true, Y_hat, SSE, steps, first_C = prune(ctx, cols_ix, leaf_betas, leaf_Y_hat, leaf_SSE, X, y,
                                                      trunc_list, sig)
    SST = ((y - y.mean()) ** 2).sum()
    entries = [("X", X), ("y", y), ("leaf_betas", leaf_betas), ("cols_ix", np.asarray(cols_ix, dtype=int)),
               ("trunc_list", np.asarray(trunc_list, dtype=float)), ("min_samples_trunc", ctx["min_samples_trunc"]),
               ("center", center), ("scale", scale), ("leaf_Y_hat", leaf_Y_hat), ("leaf_SSE", leaf_SSE),
               ("SST", SST), ("initial_criterion", first_C if first_C is not None else math.nan),
               ("steps", len(steps))]
    for i, (candidate, C, accepted) in enumerate(steps):
        entries += [(f"step{i}_indices", np.asarray(candidate, dtype=int)), (f"step{i}_criterion", C),
                    (f"step{i}_accepted", bool(accepted))]
    entries += [("betas", betas), ("betas_orig", unscale(betas, center, scale)), ("p_true", p_true),
                ("Y_hat", Y_hat), ("SSE", SSE), ("SSR", SST - SSE)]
    # integer vectors: the generic writer would write them as reals
    entries = [(k, " ".join(str(int(x)) for x in v)) if k.endswith("indices") or k == "cols_ix" else (k, v)
               for k, v in entries]
    write_entries(OUT_DIR, name + ".txt", "tools/reference/mdl_pruning_cases.py", entries)


def main():
    rng = np.random.default_rng(1)
    ctx = context()

    # y = 2·x1 + noise; x2 and x3 pure noise. The regularised fit keeps all three, shrunk a little.
    n = 60
    X = rng.standard_normal((n, 3))
    y = 2.0 * X[:, 0] + 0.5 * rng.standard_normal(n)
    shrunk = lstsq_with_intercept(X, y) * np.array([1.0, 0.9, 0.9, 0.9])
    write_case("noise_slopes_dropped", X, y, shrunk, [0, 1, 2], ctx)

    # Pure noise: drops go on until one slope is left, which stays.
    X3 = rng.standard_normal((40, 4))
    y3 = rng.standard_normal(40)
    write_case("last_slope_kept", X3, y3, lstsq_with_intercept(X3, y3), [0, 1, 2, 3], ctx)

    # The first leaf below min_samples_trunc: every refit is clipped with t* = 999.
    write_case("few_rows", X[:15], y[:15], lstsq_with_intercept(X[:15], y[:15]), [0, 1, 2], ctx)

    # Two real signals: the noise slope goes, dropping the weaker signal raises the criterion.
    X2 = rng.standard_normal((80, 3))
    y2 = 2.0 * X2[:, 0] + 1.0 * X2[:, 1] + 0.5 * rng.standard_normal(80)
    write_case("second_signal_kept", X2, y2, lstsq_with_intercept(X2, y2) * 0.95, [0, 1, 2], ctx)

    # Equal magnitudes: the lower position is tried first.
    write_case("equal_magnitudes", X, y, np.array([0.1, 2.0, 0.25, -0.25]), [0, 1, 2], ctx)

    # One selected slope: nothing to drop, the unselected tiny slopes become exactly 0.
    write_case("one_selected_slope", X, y, np.array([0.05, 1.9, 1e-12, -1e-11]), [0], ctx)

    # No selected slope: the inputs come back.
    write_case("no_selected_slope", X, y, np.array([y.mean(), 0.0, 0.0, 0.0]), [], ctx)

    # An exact linear target: the refit's SSE is floored at 1e-12.
    X4 = rng.standard_normal((30, 2))
    y4 = 1.0 + 3.0 * X4[:, 0]
    write_case("perfect_refit", X4, y4, np.array([1.0, 2.9, 0.2]), [0, 1], ctx)


if __name__ == "__main__":
    main()
