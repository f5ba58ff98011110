#!/usr/bin/python3
"""Reference fixtures for turbosolve (least squares with size-based solver choice and automatic ridge).

Run with the Debian interpreter: /usr/bin/python3 tools/reference/turbosolve_cases.py
It writes one small text file per case under tests/fixtures/turbosolve/.

The designs are not stored: X and y come from a tiny integer generator (splitmix64) that the C++
test reproduces bit for bit (tests/estimators/turbosolve/design.hpp), so a 400 × 1999 problem costs a
few numbers in the file. Each file stores the recipe, a checksum of the generated data, the path the
reference took, the notice it printed and the expected betas and SSE. The reference below follows
the routine step by step with numpy 1.24 and scipy 1.10: numpy.linalg.lstsq and scipy.linalg.lstsq
on the wide path, the normal equations with the automatic ridge (numpy.linspace sampling above 1000
slopes; with an intercept, on the centred columns with the intercept unpenalised), numpy.linalg.solve below 10 coefficients, scipy's Cholesky and triangular solves from
10 on, scipy's symmetric solver and numpy's lstsq as fallbacks.

File format: one entry per line, `key token...`. Reals are written with float.hex.
"""
import math
import os
import warnings

import numpy as np
import scipy.linalg

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "turbosolve")
EPS = np.finfo(float).eps
MASK = (1 << 64) - 1

NOTICES = {
    "ill_conditioned": "Gram matrix is not singular but severely ill-conditioned",
    "no_ridge": "Singular Gram and no ridge penalty. Fallback solver triggered.",
    "not_enough_ridge": "Singular Gram and not enough ridge penalty. Fallback solver triggered.",
}


# ---------------------------------------------------------------- the shared design generator
class SplitMix64:
    def __init__(self, seed):
        self.state = seed & MASK

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK
        return z ^ (z >> 31)

    def uniform(self):
        """A double in [-1, 1) on a grid of 2^-52, exact in any language."""
        return float((self.next() >> 11) - (1 << 52)) / float(1 << 52)


def hadamard_entry(i, j):
    return -1.0 if bin(i & j).count("1") % 2 else 1.0


def make_design(n, p, seed, design, modifiers):
    """X (n × p) and y, computed entry by entry in plain floats in the order the C++ test uses."""
    gen = SplitMix64(seed)
    if design == "random":
        # Column j is scaled by 1 + j % 5 so the Gram diagonal varies along its length.
        X = [[gen.uniform() * (1 + j % 5) for j in range(p)] for _ in range(n)]
    elif design == "hadamard":
        # Columns 1..p of the Sylvester-Hadamard matrix: orthogonal, zero-sum, entries ±1.
        X = [[hadamard_entry(i, j + 1) for j in range(p)] for i in range(n)]
    else:
        raise ValueError(design)
    for mod in modifiers:
        kind = mod[0]
        if kind == "zero":
            for row in X:
                row[mod[1]] = 0.0
        elif kind == "dup":
            for row in X:
                row[mod[2]] = row[mod[1]]
        elif kind == "shift":
            for row in X:
                row[mod[1]] = row[mod[1]] + mod[2]
        elif kind == "near_rows":
            a, b, delta = mod[1], mod[2], mod[3]
            X[b] = [X[a][j] + delta * X[b][j] for j in range(p)]
        else:
            raise ValueError(kind)
    y = []
    for i in range(n):
        acc = 0.5 * gen.uniform()
        for j in range(p):
            acc += ((j % 7) - 3) * 0.25 * X[i][j]
        y.append(acc)
    return np.array(X, dtype=float).reshape(n, p), np.array(y, dtype=float)


def checksum(X, y):
    total = 0.0
    for v in X.ravel(order="F"):  # column by column, as the C++ test sums
        total += float(v)
    for v in y:
        total += float(v)
    return total


# ---------------------------------------------------------------- the routine, step by step
def mean_diagonal(diag):
    """The mean of a Gram diagonal; of the 1001 entries at numpy.linspace(0, m - 1, 1001) above 1000."""
    m = len(diag)
    if m <= 1000:
        return np.mean(diag)
    return np.mean(diag[np.linspace(0, m - 1, 1001).astype(int)])


def turbosolve_ref(X, y, fit_intercept=True, ridge=True, ridge_scale=1e-12, SSE=True, verbose=1):
    printed = []
    n, p = X.shape
    k = p + 1 if fit_intercept else p

    def design_matrix():
        return np.hstack([np.ones((n, 1)), X]) if fit_intercept else X

    if n < k and (k > 2000 or k / n > 5):
        A = design_matrix()
        if n * k > 8300:
            betas = scipy.linalg.lstsq(A, y, check_finite=False)[0]  # cut-off: machine precision
            path = "wide_eps"
        else:
            betas = np.linalg.lstsq(A, y, rcond=None)[0]  # cut-off: eps · max(n, k)
            path = "wide_numpy"
    else:
        def solve(ATA, ATy):
            """LU below 10 coefficients; Cholesky from 10, the symmetric solver when it fails."""
            if k < 10:
                return np.linalg.solve(ATA, ATy), "normal_lu"
            try:
                L = scipy.linalg.cholesky(ATA, lower=True, check_finite=False)
                z = scipy.linalg.solve_triangular(L, ATy, lower=True, check_finite=False)
                return scipy.linalg.solve_triangular(L.T, z, lower=False, check_finite=False), "normal_cholesky"
            except np.linalg.LinAlgError:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    betas = scipy.linalg.solve(ATA, ATy, assume_a="sym", check_finite=False)
                if verbose > 0:
                    printed.append("ill_conditioned")
                return betas, "normal_symmetric"

        path = "normal"
        try:
            if fit_intercept and ridge is True and ridge_scale > 0:
                # The automatic ridge with an intercept: centred columns, the intercept unpenalised.
                def centre(v):
                    return v[0] if np.all(v == v[0]) else v.mean()
                x_bar = np.array([centre(X[:, j]) for j in range(p)])
                y_bar = centre(y)
                Xc, yc = X - x_bar, y - y_bar
                slopes = np.zeros(p)
                if np.any(Xc != 0):
                    G = Xc.T @ Xc
                    G[np.diag_indices(p)] += ridge_scale * mean_diagonal(np.diag(G))
                    slopes, path = solve(G, Xc.T @ yc)
                betas = np.concatenate([[y_bar - x_bar @ slopes], slopes])
            else:
                if fit_intercept:
                    sum_X = X.sum(axis=0, dtype=np.float64)
                    ATA = np.empty((k, k))
                    ATA[0, 0] = n
                    ATA[0, 1:] = sum_X
                    ATA[1:, 0] = sum_X
                    ATA[1:, 1:] = X.T @ X
                    ATy = np.concatenate([[y.sum()], X.T @ y])
                else:
                    ATA = X.T @ X
                    ATy = X.T @ y
                if ridge is not False and ridge_scale > 0:
                    if ridge is True:
                        ridge_penalty = ridge_scale * mean_diagonal(np.diag(ATA))
                    else:
                        ridge_penalty = float(ridge)
                    ATA[np.diag_indices(k)] += ridge_penalty
                betas, path = solve(ATA, ATy)
        except np.linalg.LinAlgError:
            betas = np.linalg.lstsq(design_matrix(), y, rcond=None)[0]
            path = "fallback_lstsq"
            if verbose > 0:
                printed.append("no_ridge" if ridge is False else "not_enough_ridge")
    sse = None
    if SSE:
        residuals = y.copy()
        if fit_intercept:
            residuals -= X @ betas[1:]
            residuals -= betas[0]
        else:
            residuals -= X @ betas
        sse = float(residuals @ residuals)
    return betas, sse, path, printed


# ---------------------------------------------------------------- cases
def ridge_tokens(ridge):
    if ridge is True:
        return "automatic", "none"
    if ridge is False:
        return "off", "none"
    return "fixed", float(ridge).hex()


def gram_of(X, fit_intercept):
    A = np.hstack([np.ones((X.shape[0], 1)), X]) if fit_intercept else X
    return A.T @ A


def write_case(name, what, n, p, seed, design="random", modifiers=(), fit_intercept=True, ridge=True,
               ridge_scale=1e-12, SSE=True, verbose=1, expect_path=None, expect_notice=None, tolerance=1e-10):
    X, y = make_design(n, p, seed, design, modifiers)
    X_before, y_before = X.copy(), y.copy()
    betas, sse, path, printed = turbosolve_ref(X, y, fit_intercept, ridge, ridge_scale, SSE, verbose)
    assert np.array_equal(X, X_before) and np.array_equal(y, y_before)
    if expect_path is not None:
        assert path == expect_path, (name, path)
    assert printed == ([expect_notice] if expect_notice else []), (name, printed)
    kind, value = ridge_tokens(ridge)
    mod_tokens = " ".join(" ".join(str(t) if not isinstance(t, float) else t.hex() for t in m) for m in modifiers)
    lines = [
        f"# {name}: {what}",
        f"n {n}",
        f"p {p}",
        f"seed {seed}",
        f"design {design}",
        f"modifiers {mod_tokens if mod_tokens else 'none'}",
        f"fit_intercept {'true' if fit_intercept else 'false'}",
        f"ridge {kind}",
        f"ridge_value {value}",
        f"ridge_scale {float(ridge_scale).hex()}",
        f"SSE {'true' if SSE else 'false'}",
        f"verbose {verbose}",
        f"checksum {checksum(X, y).hex()}",
        f"path {path}",
        f"notice {printed[0] if printed else 'none'}",
        f"tolerance {tolerance!r}",
        "betas " + " ".join(float(b).hex() for b in betas),
        f"sse {sse.hex() if sse is not None else 'none'}",
    ]
    with open(os.path.join(OUT_DIR, name + ".txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    return X, y, betas


def shift_inside_spectrum(n, p, seed, fit_intercept):
    """A negative ridge that leaves the Gram matrix indefinite and far from singular: minus the midpoint
    of the widest gap between neighbouring eigenvalues."""
    X, _ = make_design(n, p, seed, "random", ())
    ev = np.linalg.eigvalsh(gram_of(X, fit_intercept))
    gaps = np.diff(ev)
    i = int(np.argmax(gaps))
    shift = float(np.round((ev[i] + ev[i + 1]) / 2, 3))
    assert min(abs(ev - shift)) > 0.2 * gaps[i]
    return -shift


def near_singular_delta(n, p, seed, fit_intercept, target_ratio):
    """The row offset that puts the smallest singular value of the design at about target_ratio × the
    largest; returned with the ratio actually reached."""
    delta = target_ratio
    for _ in range(4):
        X, _ = make_design(n, p, seed, "random", [("near_rows", 0, 1, delta)])
        A = np.hstack([np.ones((n, 1)), X]) if fit_intercept else X
        s = np.linalg.svd(A, compute_uv=False)
        delta *= target_ratio / (s[-1] / s[0])
    X, _ = make_design(n, p, seed, "random", [("near_rows", 0, 1, delta)])
    A = np.hstack([np.ones((n, 1)), X]) if fit_intercept else X
    s = np.linalg.svd(A, compute_uv=False)
    return delta, s[-1] / s[0]


def write_sample_indices():
    """numpy.linspace(0, k - 1, 1001).astype(int) for a few k: the diagonal entries the automatic ridge
    averages above 1000 coefficients."""
    ks = (1001, 1002, 1003, 1999, 2001, 2500, 3001, 4567, 12345, 100000)
    lines = ["# the 1001 diagonal positions sampled by the automatic ridge, per k (numpy.linspace, truncated)",
             "ks " + " ".join(str(k) for k in ks)]
    for k in ks:
        idx = np.linspace(0, k - 1, 1001).astype(int)
        lines.append(f"k{k} " + " ".join(str(i) for i in idx))
    with open(os.path.join(OUT_DIR, "..", "turbosolve_ridge_samples.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    write_sample_indices()

    # Solver choice by k, with the default automatic ridge.
    write_case("k9_lu", "k = 9 solves by LU", 30, 8, 11, expect_path="normal_lu")
    write_case("k10_cholesky", "k = 10 solves by Cholesky", 30, 9, 12, SSE=False, expect_path="normal_cholesky")
    write_case("k10_no_intercept", "no intercept, ten slopes", 30, 10, 13, fit_intercept=False,
               expect_path="normal_cholesky")

    # A negative fixed ridge makes the Gram indefinite: LU does not care, Cholesky fails and the
    # symmetric solver rescues it with the ill-conditioning notice.
    r9 = shift_inside_spectrum(30, 8, 14, True)
    write_case("k9_indefinite", "indefinite Gram, k = 9: LU, silent", 30, 8, 14, ridge=r9, expect_path="normal_lu")
    r10 = shift_inside_spectrum(30, 9, 15, True)
    write_case("k10_indefinite", "indefinite Gram, k = 10: symmetric solver and notice", 30, 9, 15, ridge=r10,
               expect_path="normal_symmetric", expect_notice="ill_conditioned")

    # Singular Gram matrices and the least-squares fallback.
    write_case("zero_column_no_ridge_k12", "all-zero column, ridge off, Cholesky and symmetric fail", 40, 11, 16,
               modifiers=[("zero", 4)], ridge=False, expect_path="fallback_lstsq", expect_notice="no_ridge")
    write_case("zero_column_no_ridge_quiet", "as above with verbose 0: nothing printed", 40, 11, 16,
               modifiers=[("zero", 4)], ridge=False, verbose=0, expect_path="fallback_lstsq")
    write_case("zero_column_zero_ridge_k7", "all-zero column, ridge = 0 (a number): LU fails", 40, 6, 17,
               modifiers=[("zero", 2)], ridge=0.0, expect_path="fallback_lstsq", expect_notice="not_enough_ridge")
    write_case("zero_column_automatic_k7", "all-zero column, automatic ridge: plain solve, zero slope", 40, 6, 18,
               modifiers=[("zero", 2)], expect_path="normal_lu")
    write_case("zero_column_automatic_k12", "all-zero column, automatic ridge, Cholesky", 40, 11, 18,
               modifiers=[("zero", 7)], expect_path="normal_cholesky")
    write_case("fixed_ridge_unscaled", "ridge 2.5 with ridge_scale 0 adds nothing: plain least squares", 30, 9, 19,
               ridge=2.5, ridge_scale=0.0, expect_path="normal_cholesky")
    # Orthogonal ±1 columns keep every Gram entry a small integer, so the duplicated column makes the
    # factorisations meet an exact zero on any machine.
    write_case("duplicate_column_no_ridge_k7", "duplicated column, ridge off, LU fails", 16, 6, 20,
               design="hadamard", modifiers=[("dup", 1, 4)], ridge=False, expect_path="fallback_lstsq",
               expect_notice="no_ridge", tolerance=1e-12)
    write_case("duplicate_column_no_ridge_k12", "duplicated column, ridge off, Cholesky and symmetric fail", 16, 11,
               21, design="hadamard", modifiers=[("dup", 3, 9)], ridge=False, SSE=False,
               expect_path="fallback_lstsq", expect_notice="no_ridge", tolerance=1e-12)

    # The automatic ridge above 1000 slopes averages a sample of 1001 diagonal entries; a large scale
    # makes the penalty, and so the betas, sensitive to which entries are sampled.
    write_case("sampled_ridge_p1002", "p = 1002: the sample skips centred diagonal entry 1000", 250, 1002, 22,
               ridge_scale=0.5, expect_path="normal_cholesky")
    write_case("sampled_ridge_p1002_no_intercept", "p = 1002, no intercept: the sample skips entry 1000", 250,
               1002, 22, fit_intercept=False, ridge_scale=0.5, expect_path="normal_cholesky")

    # Uncentred columns: the automatic ridge penalises the centred slopes alone, so the offsets move
    # nothing but the intercept.
    write_case("shifted_columns_automatic_k7", "columns shifted by 1e5 and -300, automatic ridge, LU", 40, 6, 29,
               modifiers=[("shift", 0, 1e5), ("shift", 3, -300.0)], expect_path="normal_lu")
    write_case("shifted_columns_automatic_k12", "a column shifted by 1e6, automatic ridge, Cholesky", 40, 11, 30,
               modifiers=[("shift", 5, 1e6)], expect_path="normal_cholesky", tolerance=1e-9)

    # Wide boundaries. A fixed ridge of 10 tells the paths apart: the wide path ignores it.
    write_case("ratio_5_normal", "k / n = 5 exactly is not wide", 40, 199, 23, ridge=10.0,
               expect_path="normal_cholesky")
    write_case("ratio_above_5_wide", "k / n = 5.025 is wide; n·k = 8040 uses eps·max(n, k)", 40, 200, 24,
               ridge=10.0, expect_path="wide_numpy")
    write_case("k2000_normal", "k = 2000 with k / n = 5 takes the normal equations", 400, 1999, 25, ridge=10.0,
               SSE=False, expect_path="normal_cholesky")
    write_case("k2001_wide", "k = 2001 with n < k is wide even at k / n < 5", 401, 2000, 26, ridge=10.0,
               expect_path="wide_eps")

    # n·k = 8300 against 8301: a singular value of about 1e-13 × the largest lies between the two
    # cut-offs, dropped by eps·max(n, k) and kept by eps.
    d8300, ratio8300 = near_singular_delta(4, 2074, 27, True, 1e-13)
    assert EPS * 10 < ratio8300 < EPS * 2075 / 3
    write_case("wide_8300", "n·k = 8300: cut-off eps·max(n, k) drops the tiny singular value", 4, 2074, 27,
               modifiers=[("near_rows", 0, 1, d8300)], expect_path="wide_numpy", tolerance=1e-8)
    d8301, ratio8301 = near_singular_delta(3, 2767, 28, False, 1e-13)
    assert EPS * 10 < ratio8301 < EPS * 2767 / 3
    # The kept singular value is known only to about eps / 1e-13 relative, and the betas scale with
    # its inverse, hence the loose tolerance (the other cut-off would change them by 1e12).
    write_case("wide_8301_no_intercept", "n·k = 8301, no intercept: cut-off eps keeps it", 3, 2767, 28,
               modifiers=[("near_rows", 0, 1, d8301)], fit_intercept=False, SSE=False, expect_path="wide_eps",
               tolerance=2e-2)


if __name__ == "__main__":
    main()
