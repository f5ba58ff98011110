#!/usr/bin/python3
"""Reference fixtures for Sarvo (relaxed lasso / cross-validated elastic net) and AdaptiveNetCV.

Run with the Debian interpreter: /usr/bin/python3 tools/reference/sarvo_cases.py
It writes one small text file per problem under tests/fixtures/sarvo/.

The estimators are followed step by step on top of scikit-learn 1.2 (`enet_path`, `KFold`,
`TimeSeriesSplit`, `ElasticNetCV`, `RidgeCV`) and numpy, so the C++ results can be compared with an
independent implementation. Every problem has fewer than 50 columns, where the coordinate-descent
path is the one in use.

File format: one entry per line, `key token...`; lines that start with blanks continue the entry
above (used for matrix rows). Reals are written with float.hex so they are read back exactly;
`none` stands for a missing value.
"""
import math
import os
import warnings

import numpy as np
import scipy.linalg
from sklearn.exceptions import ConvergenceWarning
from sklearn.linear_model import ElasticNetCV, RidgeCV, enet_path
from sklearn.model_selection import KFold, TimeSeriesSplit

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "sarvo")
SEED = 123


# ---------------------------------------------------------------- least squares (fit_intercept=False)
def turbosolve_no_intercept(X, y):
    """Normal equations with the automatic ridge (scale 1e-12); LU below 10 columns, Cholesky above."""
    n, k = X.shape
    if n < k and (k > 2000 or k / n > 5):
        return np.linalg.lstsq(X, y, rcond=None)[0]
    ATA = X.T @ X
    ATy = X.T @ y
    ATA = ATA + np.eye(k) * (1e-12 * np.mean(np.diag(ATA)))
    try:
        if k < 10:
            return np.linalg.solve(ATA, ATy)
        try:
            L = scipy.linalg.cholesky(ATA, lower=True, check_finite=False)
            z = scipy.linalg.solve_triangular(L, ATy, lower=True, check_finite=False)
            return scipy.linalg.solve_triangular(L.T, z, lower=False, check_finite=False)
        except np.linalg.LinAlgError:
            return scipy.linalg.solve(ATA, ATy, assume_a="sym", check_finite=False)
    except np.linalg.LinAlgError:
        return np.linalg.lstsq(X, y, rcond=np.finfo(float).eps * max(n, k))[0]


# ---------------------------------------------------------------- Sarvo
def solver_kind(n, p, l1_ratio):
    if p < 50:
        return "cd"
    if 0.95 * p < n < 1.05 * p:
        return "ws" if (l1_ratio > 0.3 and n < 350) else "cd"
    if n < 0.95 * p:
        return "ws"
    return "cd"


def path_generated(X, y, l1_ratio, n_alphas, tol):
    assert solver_kind(*X.shape, l1_ratio) == "cd", "the reference covers the coordinate-descent path only"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        alphas, coefs, _ = enet_path(X, y, l1_ratio=l1_ratio, n_alphas=n_alphas, eps=0.001, tol=tol,
                                     check_input=True)
    return alphas, coefs


def path_explicit(X, y, l1_ratio, coef_init, alphas, tol):
    assert solver_kind(*X.shape, l1_ratio) == "cd"
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        out = enet_path(X, y, l1_ratio=l1_ratio, coef_init=coef_init, alphas=alphas, eps=0.001, tol=tol,
                        check_input=True)
    return out[1]


def splitter(ts, k):
    return TimeSeriesSplit(n_splits=k) if ts else KFold(n_splits=k, shuffle=True, random_state=SEED)


def active_of(beta):
    a = np.abs(beta)
    return a > 1e-9 * a.max()


class Stats:
    def __init__(self):
        self.blend = self.subpath = self.cached = self.empty = self.no_refit = 0


def compute_path_mse(est, X_train_c, y_train_c, X_test, y_test, coefs, alphas, Xt_mean, yt_mean, stats):
    n_alphas, theta_grid = est["n_alphas"], est["theta_grid"]
    results = np.zeros((n_alphas, len(theta_grid)))
    n_train = X_train_c.shape[0]
    intercepts = yt_mean - coefs.T @ Xt_mean
    cache = {}
    preds_lasso = X_test @ coefs + intercepts
    for i in range(n_alphas):
        beta = coefs[:, i]
        mask = active_of(beta)
        p_active = int(mask.sum())
        if p_active == 0:
            results[i, :] = np.mean((yt_mean - y_test) ** 2)
            stats.empty += 1
            continue
        key = tuple(np.flatnonzero(mask))
        if key in cache:
            results[i, :] = cache[key]
            stats.cached += 1
            continue
        b_lasso = beta[mask]
        if n_train > p_active:
            b_ols = turbosolve_no_intercept(X_train_c[:, mask], y_train_c)
            if np.all(np.sign(b_lasso) == np.sign(b_ols)):
                stats.blend += 1
                pred_lasso = preds_lasso[:, i]
                pred_ols = X_test[:, mask] @ b_ols + (yt_mean - Xt_mean[mask] @ b_ols)
                vec = np.array([np.mean((pred_ols + t * (pred_lasso - pred_ols) - y_test) ** 2)
                                for t in theta_grid])
            else:
                stats.subpath += 1
                relaxed = theta_grid * alphas[i]
                coefs_sub = path_explicit(np.asfortranarray(X_train_c[:, mask]), y_train_c, est["l1_ratio"],
                                          b_lasso.copy(), relaxed, est["cv_tol_"])
                full = np.zeros((X_train_c.shape[1], len(theta_grid)))
                full[mask, :] = coefs_sub
                preds = X_test @ full + (yt_mean - Xt_mean @ full)
                vec = np.mean((preds - y_test[:, None]) ** 2, axis=0)
        else:
            stats.no_refit += 1
            vec = np.full(len(theta_grid), np.mean((preds_lasso[:, i] - y_test) ** 2))
        cache[key] = vec
        results[i, :] = vec
    return results


def select(est, test_mse_3D, n, p):
    """Penalty x relaxation choice with the standard-error allowance. NaN cells never win."""
    avg = test_mse_3D.mean(axis=2)
    k = test_mse_3D.shape[2]
    if np.all(np.isnan(avg)):
        return 0, est["theta_grid"][0], 0.0
    r0, c0 = np.unravel_index(np.nanargmin(avg), avg.shape)
    if est["se_mult"] > 0:
        se = test_mse_3D.std(axis=2, ddof=1) / math.sqrt(k)
        thr = avg[r0, c0] + est["se_mult"] * se[r0, c0]
    else:
        thr = avg[r0, c0]
    valid = avg <= thr
    if not valid.any():
        return r0, est["theta_grid"][c0], 0.0
    rows, _ = np.nonzero(valid)
    best = rows.min()
    cols = np.flatnonzero(valid[best])
    vals = avg[best, cols]
    ties = cols[vals == vals.min()]
    col = ties[0] if n < p else ties[-1]
    # Margin of the decision, to keep fixtures away from near ties.
    others = avg[np.isfinite(avg) & (avg != thr)]
    margin = np.min(np.abs(others - thr)) / abs(thr) if thr != 0 and others.size else 1.0
    row_vals = avg[best, cols]
    distinct = np.unique(row_vals)
    if distinct.size > 1:
        margin = min(margin, (distinct[1] - distinct[0]) / abs(distinct[0]))
    return best, est["theta_grid"][col], margin


def perform_cv(est, X, y, stats):
    n, p = X.shape
    k = est["cv_n_folds"]
    grid = np.empty((est["n_alphas"], len(est["theta_grid"]), k))
    for f, (tr, te) in enumerate(splitter(est["TS"], k).split(X)):
        X_train, X_test, y_train, y_test = X[tr], X[te], y[tr], y[te]
        Xt_mean, yt_mean = X_train.mean(axis=0), y_train.mean()
        X_train_c = np.asfortranarray(X_train - Xt_mean)
        y_train_c = y_train - yt_mean
        alphas, coefs = path_generated(X_train_c, y_train_c, est["l1_ratio"], est["n_alphas"], est["cv_tol_"])
        pad = est["n_alphas"] - coefs.shape[1]
        if pad > 0:
            coefs = np.hstack([coefs, np.repeat(coefs[:, -1:], pad, axis=1)])
            alphas = np.concatenate([alphas, np.repeat(alphas[-1:], pad)])
        grid[:, :, f] = compute_path_mse(est, X_train_c, y_train_c, X_test, y_test, coefs, alphas,
                                         Xt_mean, yt_mean, stats)
    return select(est, grid, n, p)


def fold_count(k, n):
    return 2 if n < 4 else min(k, n // 2)


def sarvo_fit(params, X, y):
    est = dict(params)
    n, p = X.shape
    stats = Stats()
    est["cv_n_folds"] = fold_count(est["cv_n_folds"], n)
    X_mean, y_mean = X.mean(axis=0), y.mean()
    X_c = np.asfortranarray(X - X_mean)
    y_c = y - y_mean
    out = {"cv_n_folds": est["cv_n_folds"], "margin": 1.0, "stats": stats}
    if not est["relax"]:
        tol = 1e-4 if est["tol"] is None else est["tol"]
        assert p < 50
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", ConvergenceWarning)
            m = ElasticNetCV(l1_ratio=est["l1_ratio"], n_alphas=50, cv=splitter(est["TS"], est["cv_n_folds"]),
                             fit_intercept=False, tol=tol, copy_X=False).fit(X_c.copy(order="F"), y_c)
        out["coef"] = m.coef_
        out["intercept"] = y_mean - X_mean @ m.coef_
        out["enet_alpha"] = m.alpha_
        return out
    if p > 15 * n:
        ratio = math.log(p) / math.sqrt(n)
        theta_min = float(np.clip(0.5 * ratio, 0.01, 1.0))
        theta_grid = np.linspace(1.0, theta_min, 6)
        cv_tol = 1e-4
    else:
        theta_grid = np.linspace(1.0, 0.0, 11)
        theta_grid[-1] = 1e-9
        cv_tol = 1e-3
    tol = est["tol"]
    est["theta_grid"] = theta_grid
    est["main_tol_"] = 1e-4 if tol is None else min(1e-4, tol)
    est["cv_tol_"] = cv_tol if tol is None else tol
    lam, theta, margin = perform_cv(est, X, y, stats)
    out["margin"] = margin
    alphas, coefs_full = path_generated(X_c, y_c, est["l1_ratio"], est["n_alphas"], est["main_tol_"])
    lam = min(lam, coefs_full.shape[1] - 1)
    out["lambda_star_idx"] = int(lam)
    out["theta_star"] = float(theta)
    out["n_thetas"] = len(theta_grid)
    beta = coefs_full[:, lam]
    mask = active_of(beta)
    p_active = int(mask.sum())
    coef = np.zeros(p)
    out["branch"] = "empty"
    if p_active > 0:
        b_lasso = beta[mask]
        if n > p_active:
            b_ols = turbosolve_no_intercept(X_c[:, mask], y_c)
            if np.all(np.sign(b_lasso) == np.sign(b_ols)):
                final = theta * b_lasso + (1 - theta) * b_ols
                out["branch"] = "blend"
            else:
                coefs_sub = path_explicit(np.asfortranarray(X_c[:, mask]), y_c, est["l1_ratio"], b_lasso.copy(),
                                          theta_grid * alphas[lam], est["main_tol_"])
                final = coefs_sub[:, int(np.argmin(np.abs(theta_grid - theta)))]
                out["branch"] = "subpath"
        else:
            final = b_lasso
            out["branch"] = "no_refit"
        coef[mask] = final
    out["coef"] = coef
    out["intercept"] = y_mean - X_mean @ coef
    return out


# ---------------------------------------------------------------- AdaptiveNetCV
RIDGE_ALPHAS = (0.01, 0.1, 0.5, 1.0, 5.0, 10.0, 50.0, 100.0)


def adaptive_fit(params, X, y):
    n, p = X.shape
    k = fold_count(params["cv_n_folds"], n)
    cv = splitter(params["TS"], k)
    pilot = RidgeCV(alphas=RIDGE_ALPHAS, fit_intercept=params["fit_intercept"], cv=cv).fit(X, y)
    c = pilot.coef_

    def enet(g):
        with np.errstate(divide="ignore", invalid="ignore"):
            w = 1.0 / np.abs(c) ** g
            Xw = X / w
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", ConvergenceWarning)
            m = ElasticNetCV(l1_ratio=params["l1_ratio"], eps=params["eps"], n_alphas=params["alphas"],
                             fit_intercept=params["fit_intercept"], max_iter=params["max_iter"], tol=params["tol"],
                             cv=cv, precompute=False).fit(Xw, y)
        return w, m

    out = {"cv_n_folds": k, "pilot_alpha": pilot.alpha_, "pilot_coef": c}
    gamma = params["gamma"]
    if isinstance(gamma, str):
        assert gamma.lower() == "cv"
        best = math.inf
        bics = []
        for g in (0.0, 0.5, 1.0, 2.0):
            w, m = enet(g)
            best_mse = m.mse_path_.mean(axis=1).min()
            bic = n * math.log(best_mse) + math.log(n) * np.count_nonzero(m.coef_)
            bics.append(bic)
            if bic < best:
                best, chosen = bic, (g, w, m)
        out["bics"] = bics
        g, w, m = chosen
    else:
        g = float(gamma)
        w, m = enet(g)
    with np.errstate(divide="ignore", invalid="ignore"):
        out["coef"] = m.coef_ / w
    out["gamma"] = g
    out["intercept"] = float(m.intercept_)
    return out


# ---------------------------------------------------------------- problems
def make_problem(seed, n, p, n_informative, noise, corr=0.0, zero_col=None):
    rng = np.random.default_rng(seed)
    Z = rng.standard_normal((n, p))
    if corr > 0:
        common = rng.standard_normal((n, 1))
        Z = math.sqrt(1 - corr) * Z + math.sqrt(corr) * common
    X = Z * rng.uniform(0.5, 3.0, p) + rng.uniform(-2, 2, p)
    beta = np.zeros(p)
    idx = rng.choice(p, size=min(n_informative, p), replace=False)
    beta[idx] = rng.choice([-1, 1], size=idx.size) * rng.uniform(0.5, 3.0, idx.size)
    y = X @ beta + 1.5 + noise * rng.standard_normal(n)
    if zero_col is not None:
        X[:, zero_col] = 0.0
    return np.round(X, 6), np.round(y, 6)


SARVO_DEFAULTS = dict(l1_ratio=0.95, relax=True, n_alphas=50, cv_n_folds=5, se_mult=1, tol=None, TS=False)

SARVO_CASES = [
    # name, problem (seed, n, p, informative, noise, corr), parameter overrides
    ("basic_relaxed", (1, 60, 8, 3, 1.0, 0.0), {}),
    ("wide_elastic_se0", (2, 100, 20, 6, 2.0, 0.3), {"l1_ratio": 0.5, "se_mult": 0}),
    ("correlated_tol", (3, 40, 30, 5, 1.0, 0.6), {"tol": 1e-5}),
    ("seven_rows", (4, 7, 3, 2, 0.5, 0.0), {}),
    ("fewer_rows_than_columns", (5, 9, 12, 3, 0.5, 0.0), {}),
    ("time_series", (6, 80, 10, 4, 1.0, 0.2), {"TS": True}),
    ("non_relaxed", (7, 50, 6, 3, 1.0, 0.0), {"relax": False}),
    ("non_relaxed_ts_ridge_like", (8, 90, 20, 8, 3.0, 0.4), {"relax": False, "l1_ratio": 0.3, "TS": True}),
    ("n_below_p_elastic", (9, 30, 45, 4, 0.5, 0.5), {"l1_ratio": 0.7}),
    ("se2_short_path", (10, 150, 12, 5, 2.0, 0.0), {"se_mult": 2, "n_alphas": 30}),
    ("five_rows", (11, 5, 2, 1, 0.3, 0.0), {}),
    ("very_wide_three_rows", (12, 3, 46, 2, 0.1, 0.0), {}),
    ("strongly_correlated", (13, 70, 12, 6, 1.5, 0.9), {"l1_ratio": 0.9}),
    ("non_relaxed_tol", (14, 45, 9, 4, 1.0, 0.5), {"relax": False, "tol": 1e-6, "l1_ratio": 0.6}),
]

ADAPTIVE_DEFAULTS = dict(l1_ratio=0.5, gamma="cv", alphas=50, cv_n_folds=5, eps=0.001, fit_intercept=True,
                         max_iter=100, tol=0.0001, TS=False)

ADAPTIVE_CASES = [
    ("cv", (21, 60, 8, 3, 1.0, 0.0, None), {}),
    ("gamma1", (22, 40, 5, 3, 0.5, 0.3, None), {"gamma": 1, "l1_ratio": 0.9}),
    ("zero_column", (23, 50, 6, 3, 1.0, 0.0, 2), {"gamma": 2}),
    ("gamma0", (24, 50, 7, 3, 1.0, 0.2, None), {"gamma": 0}),
    ("ts", (25, 80, 10, 4, 1.0, 0.2, None), {"TS": True}),
    ("no_intercept", (26, 45, 6, 3, 0.8, 0.0, None), {"fit_intercept": False, "l1_ratio": 0.8}),
    ("nine_rows", (27, 9, 4, 2, 0.3, 0.0, None), {"gamma": "Cv"}),
    ("correlated_cv", (28, 80, 15, 5, 2.0, 0.6, None), {"l1_ratio": 0.95}),
]


# ---------------------------------------------------------------- writing
def hexs(values):
    return " ".join(float(v).hex() for v in np.ravel(values))


def param_text(v):
    if v is None:
        return "none"
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, str):
        return v
    if isinstance(v, int):
        return str(v)
    return float(v).hex()


def write_case(path, kind, name, params, X, y, expected):
    lines = [f"# {kind} reference case '{name}' written by tools/reference/sarvo_cases.py", f"kind {kind}",
             f"name {name}"]
    for k, v in params.items():
        lines.append(f"param_{k} {param_text(v)}")
    lines.append(f"X {X.shape[0]} {X.shape[1]}")
    lines.extend("  " + hexs(row) for row in X)
    lines.append(f"y {hexs(y)}")
    for k, v in expected.items():
        lines.append(f"expected_{k} {v}")
    with open(path, "w") as fh:
        fh.write("\n".join(lines) + "\n")


def main():
    os.makedirs(OUT_DIR, exist_ok=True)
    for name, prob, over in SARVO_CASES:
        X, y = make_problem(*prob)
        params = dict(SARVO_DEFAULTS, **over)
        res = sarvo_fit(params, X, y)
        exp = {"cv_n_folds": res["cv_n_folds"], "coef": hexs(res["coef"]), "intercept": hexs([res["intercept"]])}
        if params["relax"]:
            exp["lambda_star_idx"] = res["lambda_star_idx"]
            exp["theta_star"] = hexs([res["theta_star"]])
            exp["n_thetas"] = res["n_thetas"]
            exp["branch"] = res["branch"]
        write_case(os.path.join(OUT_DIR, f"sarvo_{name}.txt"), "sarvo", name, params, X, y, exp)
        s = res["stats"]
        print(f"sarvo {name:28s} folds={res['cv_n_folds']} lam={res.get('lambda_star_idx')} "
              f"theta={res.get('theta_star')} branch={res.get('branch')} margin={res['margin']:.2e} "
              f"[blend={s.blend} subpath={s.subpath} cached={s.cached} empty={s.empty} no_refit={s.no_refit}]")
    for name, prob, over in ADAPTIVE_CASES:
        X, y = make_problem(*prob)
        params = dict(ADAPTIVE_DEFAULTS, **over)
        res = adaptive_fit(params, X, y)
        exp = {"cv_n_folds": res["cv_n_folds"], "gamma": hexs([res["gamma"]]), "coef": hexs(res["coef"]),
               "intercept": hexs([res["intercept"]]), "pilot_coef": hexs(res["pilot_coef"])}
        write_case(os.path.join(OUT_DIR, f"adaptive_{name}.txt"), "adaptive", name, params, X, y, exp)
        print(f"adaptive {name:25s} folds={res['cv_n_folds']} gamma={res['gamma']} pilot_alpha={res['pilot_alpha']}"
              f" bics={np.round(res.get('bics', []), 3)}")


if __name__ == "__main__":
    main()
