#!/usr/bin/python3
"""Reference fixtures for the dense linear-algebra wrappers (src/platform/linalg/).

Run with the Debian interpreter: /usr/bin/python3 tools/reference/linalg_cases.py
It writes one small text file per case under tests/fixtures/linalg/, computed by numpy 1.24 and
scipy 1.10 (the routines the wrappers mirror: numpy.linalg.solve / inv / qr / lstsq,
scipy.linalg.cholesky / cho_solve / solve_triangular / solve(assume_a='sym') / lstsq).

File format: one entry per line, `key token...`; lines that start with blanks continue the entry
above (matrix rows). Reals are written with float.hex so they are read back exactly. `error` holds
the LinAlgError message the reference raised, or `none`.
"""
import os
import warnings

import numpy as np
import scipy.linalg

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "linalg")
EPS = np.finfo(float).eps


def hexs(values):
    return " ".join(float(v).hex() for v in np.ravel(values))


def matrix_entry(key, M):
    M = np.atleast_2d(np.asarray(M, dtype=float))
    rows = [f"{key} {M.shape[0]} {M.shape[1]}"]
    rows += ["    " + hexs(row) for row in M]
    return "\n".join(rows)


def write(name, operation, entries, error=None, tolerance=1e-12):
    """`tolerance` bounds the error relative to the largest expected entry; it is loose only where the
    problem's conditioning lets rounding move the answer that far."""
    lines = [f"# {name}: numpy/scipy reference for {operation}", f"operation {operation}",
             f"tolerance {tolerance!r}"]
    for key, value in entries:
        if isinstance(value, str):
            lines.append(f"{key} {value}")
        elif np.ndim(value) == 0:
            lines.append(f"{key} {float(value).hex()}")
        elif np.ndim(value) == 1:
            lines.append(f"{key} {hexs(value)}")
        else:
            lines.append(matrix_entry(key, value))
    lines.append(f"error {error if error else 'none'}")
    with open(os.path.join(OUT_DIR, name + ".txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


def rng_matrix(rng, m, n):
    return rng.uniform(-1.0, 1.0, size=(m, n))


def spd(rng, n):
    G = rng_matrix(rng, n + 3, n)
    return G.T @ G + 0.1 * np.eye(n)


def attempt(fn):
    """The reference result, or the LinAlgError message."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return fn(), None
    except np.linalg.LinAlgError as e:
        return None, str(e)


def lu_cases(rng):
    A = rng_matrix(rng, 5, 5)
    b = rng_matrix(rng, 5, 1)[:, 0]
    write("lu_vector", "lu_solve", [("A", A), ("b", b), ("expected", np.linalg.solve(A, b))])
    B = rng_matrix(rng, 5, 3)
    write("lu_matrix", "lu_solve", [("A", A), ("B", B), ("expected", np.linalg.solve(A, B))])
    # Rank one: elimination leaves an exact zero pivot, which numpy reports.
    S = np.array([[1.0, 2.0], [2.0, 4.0]])
    _, err = attempt(lambda: np.linalg.solve(S, np.array([1.0, 1.0])))
    write("lu_singular", "lu_solve", [("A", S), ("b", np.array([1.0, 1.0]))], err)
    # Nearly singular but no exact zero pivot: numpy solves it.
    N = np.array([[1.0, 1.0], [1.0, 1.0 + 1e-14]])
    x, err = attempt(lambda: np.linalg.solve(N, np.array([2.0, 3.0])))
    write("lu_nearly_singular", "lu_solve", [("A", N), ("b", np.array([2.0, 3.0])), ("expected", x)], err,
          tolerance=0.1)


def cholesky_cases(rng):
    A = spd(rng, 6)
    write("cholesky_factor", "cholesky_lower", [("A", A), ("expected", scipy.linalg.cholesky(A, lower=True))])
    b = rng_matrix(rng, 6, 1)[:, 0]
    x = scipy.linalg.cho_solve(scipy.linalg.cho_factor(A, lower=True), b)
    write("cholesky_solve", "cholesky_solve", [("A", A), ("b", b), ("expected", x)])
    # Indefinite: the third leading minor is the first that is not positive.
    I = np.diag([4.0, 1.0, -1.0, 2.0])
    _, err = attempt(lambda: scipy.linalg.cholesky(I, lower=True))
    write("cholesky_indefinite", "cholesky_lower", [("A", I)], err)
    # Only the lower triangle is read: garbage above the diagonal changes nothing.
    G = A.copy()
    G[np.triu_indices(6, 1)] = 99.0
    write("cholesky_reads_lower", "cholesky_lower", [("A", G), ("expected", scipy.linalg.cholesky(A, lower=True))])


def triangular_cases(rng):
    T = np.tril(rng_matrix(rng, 5, 5)) + 3.0 * np.eye(5)
    T_full = T + np.triu(np.full((5, 5), 7.0), 1)  # junk in the unread triangle
    b = rng_matrix(rng, 5, 1)[:, 0]
    for trans in (0, 1):
        x = scipy.linalg.solve_triangular(T, b, lower=True, trans=trans)
        write(f"triangular_lower_trans{trans}", "triangular_solve",
              [("A", T_full), ("b", b), ("triangle", "lower"), ("transpose", "true" if trans else "false"),
               ("expected", x)])
    U = T.T
    x = scipy.linalg.solve_triangular(U, b, lower=False)
    write("triangular_upper", "triangular_solve",
          [("A", U), ("b", b), ("triangle", "upper"), ("transpose", "false"), ("expected", x)])
    Z = T.copy()
    Z[2, 2] = 0.0
    _, err = attempt(lambda: scipy.linalg.solve_triangular(Z, b, lower=True))
    write("triangular_singular", "triangular_solve",
          [("A", Z), ("b", b), ("triangle", "lower"), ("transpose", "false")], err)


def symmetric_cases(rng):
    M = rng_matrix(rng, 6, 6)
    A = M + M.T  # symmetric and indefinite
    b = rng_matrix(rng, 6, 1)[:, 0]
    x, err = attempt(lambda: scipy.linalg.solve(A, b, assume_a="sym"))
    assert err is None
    write("symmetric_indefinite", "symmetric_solve", [("A", A), ("b", b), ("expected", x)])
    B = rng_matrix(rng, 6, 2)
    write("symmetric_matrix_rhs", "symmetric_solve",
          [("A", A), ("B", B), ("expected", scipy.linalg.solve(A, B, assume_a="sym"))])
    # A zero row and column: Bunch-Kaufman meets an exactly zero pivot.
    S = A.copy()
    S[3, :] = 0.0
    S[:, 3] = 0.0
    _, err = attempt(lambda: scipy.linalg.solve(S, b, assume_a="sym"))
    write("symmetric_singular", "symmetric_solve", [("A", S), ("b", b)], err)


def inverse_cases(rng):
    A = rng_matrix(rng, 4, 4)
    write("inverse", "inverse", [("A", A), ("expected", np.linalg.inv(A))])
    S = np.array([[1.0, 2.0, 0.0], [2.0, 4.0, 0.0], [0.0, 0.0, 1.0]])
    _, err = attempt(lambda: np.linalg.inv(S))
    write("inverse_singular", "inverse", [("A", S)], err)


def lstsq_cases(rng):
    tall = rng_matrix(rng, 8, 3)
    b = rng_matrix(rng, 8, 1)[:, 0]
    x, res, rank, s = np.linalg.lstsq(tall, b, rcond=None)
    write("lstsq_tall", "lstsq", [("A", tall), ("b", b), ("rcond", "none"), ("expected", x),
                                 ("residuals", res), ("rank", str(rank)), ("singular_values", s)])
    wide = rng_matrix(rng, 3, 7)
    b3 = rng_matrix(rng, 3, 1)[:, 0]
    x, res, rank, s = np.linalg.lstsq(wide, b3, rcond=None)
    write("lstsq_wide", "lstsq", [("A", wide), ("b", b3), ("rcond", "none"), ("expected", x),
                                 ("residuals", "empty"), ("rank", str(rank)), ("singular_values", s)])
    # Rank deficient (a duplicated column): the minimum-norm solution splits the weight.
    dup = tall.copy()
    dup[:, 2] = dup[:, 0]
    x, res, rank, s = np.linalg.lstsq(dup, b, rcond=None)
    write("lstsq_rank_deficient", "lstsq", [("A", dup), ("b", b), ("rcond", "none"), ("expected", x),
                                           ("residuals", "empty"), ("rank", str(rank)), ("singular_values", s)])
    # A singular value between eps and eps·max(m, n) relative to the largest: numpy's default cut-off
    # drops it, scipy's (machine precision) keeps it.
    U, _ = np.linalg.qr(rng_matrix(rng, 4, 4))
    V, _ = np.linalg.qr(rng_matrix(rng, 60, 4))
    A = U @ np.diag([1.0, 0.5, 0.25, 6e-15]) @ V.T  # 27 × eps, well below 60 × eps
    b4 = rng_matrix(rng, 4, 1)[:, 0]
    sv = np.linalg.svd(A, compute_uv=False)
    assert 20 * EPS < sv[-1] / sv[0] < EPS * 60 / 2
    x, res, rank, s = np.linalg.lstsq(A, b4, rcond=None)
    write("lstsq_cutoff_numpy", "lstsq", [("A", A), ("b", b4), ("rcond", "none"), ("expected", x),
                                         ("residuals", "empty"), ("rank", str(rank)), ("singular_values", s)])
    x, res, rank, s = scipy.linalg.lstsq(A, b4)
    # The kept singular value is known only to a few per cent, and the solution scales with its inverse.
    write("lstsq_cutoff_eps", "lstsq", [("A", A), ("b", b4), ("rcond", EPS), ("expected", x),
                                       ("residuals", "empty"), ("rank", str(rank)), ("singular_values", s)],
          tolerance=0.3)
    B = rng_matrix(rng, 8, 2)
    x, res, rank, s = np.linalg.lstsq(tall, B, rcond=None)
    write("lstsq_matrix_rhs", "lstsq", [("A", tall), ("B", B), ("rcond", "none"), ("expected", x),
                                       ("residuals", res), ("rank", str(rank)), ("singular_values", s)])


def qr_cases(rng):
    for name, (m, n) in {"tall": (6, 3), "wide": (3, 5), "square": (4, 4)}.items():
        A = rng_matrix(rng, m, n)
        for mode in ("reduced", "complete"):
            Q, R = np.linalg.qr(A, mode=mode)
            write(f"qr_{name}_{mode}", "qr", [("A", A), ("mode", mode), ("Q", Q), ("R", R)])
    A = rng_matrix(rng, 5, 3)
    A[:, 1] = 0.0
    Q, R = np.linalg.qr(A)
    write("qr_zero_column", "qr", [("A", A), ("mode", "reduced"), ("Q", Q), ("R", R)])


def summation_cases(rng):
    # Magnitudes spread over 16 decades, so any other order of addition changes the last bits.
    for n in (7, 8, 127, 128, 129, 1001):
        v = rng.uniform(-1.0, 1.0, size=n) * 10.0 ** rng.integers(-8, 9, size=n)
        write(f"sum_{n}", "pairwise_sum", [("values", v), ("sum", np.sum(v)), ("mean", np.mean(v))],
              tolerance=0.0)


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    rng = np.random.default_rng(123)
    lu_cases(rng)
    cholesky_cases(rng)
    triangular_cases(rng)
    symmetric_cases(rng)
    inverse_cases(rng)
    lstsq_cases(rng)
    qr_cases(rng)
    summation_cases(rng)


if __name__ == "__main__":
    main()
