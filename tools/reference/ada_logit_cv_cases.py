#!/usr/bin/python3
"""Reference fixtures for AdaLogitCV.

Run with the Debian interpreter: /usr/bin/python3 tools/reference/ada_logit_cv_cases.py
It writes small text files under tests/fixtures/ada_logit_cv/:

- fit_*.txt: the two-stage fit followed step by step on top of scikit-learn 1.2. Every logistic fit
  is solved to its optimum (saga with tol=1e-10, the intercept taken in closed form when every
  coefficient is zero, where saga stops early), folds come from StratifiedKFold, fold scores from
  scikit-learn's scorers, so the result is the optimum the C++ solver must reach.
- text_forms.txt: the estimator's text form for several parameter settings and the message of an
  unknown parameter, as scikit-learn's BaseEstimator prints them for a class with the same
  constructor signature. Texts are written as UTF-8 bytes in hex, since they hold blanks.

File format: one entry per line, `key token...`; lines that start with blanks continue the entry
above. Reals are written with float.hex so they are read back exactly.
"""
import os
import warnings

import numpy as np
from sklearn.base import BaseEstimator, ClassifierMixin
from sklearn.linear_model import LogisticRegression
from sklearn.metrics import get_scorer
from sklearn.model_selection import StratifiedKFold
from sklearn.utils.class_weight import compute_class_weight

from fixture_io import write_entries

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "ada_logit_cv")


def write(name, entries):
    write_entries(OUT_DIR, name, "tools/reference/ada_logit_cv_cases.py", entries)


# ---------------------------------------------------------------- optimal logistic fits
def class_weight_dict(y, class_weight):
    """LogisticRegressionCV turns "balanced" into fixed weights from all rows."""
    if class_weight == "balanced":
        classes = np.unique(y)
        return dict(zip(classes, compute_class_weight("balanced", classes=classes, y=y)))
    return class_weight


def optimal_fit(X, y, C, l1_ratio, fit_intercept, class_weight):
    model = LogisticRegression(penalty="elasticnet", solver="saga", C=C, l1_ratio=l1_ratio,
                               fit_intercept=fit_intercept, class_weight=class_weight, tol=1e-10,
                               max_iter=100000, random_state=0)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        model.fit(X, y)
    if fit_intercept and not model.coef_.any():
        classes = np.unique(y)
        w = compute_class_weight(class_weight, classes=classes, y=y)
        share = np.array([w[k] * np.sum(y == c) for k, c in enumerate(classes)])
        if len(classes) == 2:
            model.intercept_ = np.array([np.log(share[1] / share[0])])
        else:
            b = np.log(share)
            model.intercept_ = b - b.mean()
    return model


def cv_learner(X, y, Cs, l1_ratios, fit_intercept, cv, scoring, class_weight):
    """LogisticRegressionCV's procedure with every fit at its optimum."""
    folds = list(StratifiedKFold(cv).split(X, y))
    cw = class_weight_dict(y, class_weight)
    scorer = get_scorer(scoring)
    scores = np.empty((len(folds), len(l1_ratios), len(Cs)))
    paths = [[[None] * len(Cs) for _ in l1_ratios] for _ in folds]
    for f, (train, test) in enumerate(folds):
        for l, ratio in enumerate(l1_ratios):
            for c, C in enumerate(Cs):
                m = optimal_fit(X[train], y[train], C, ratio, fit_intercept, cw)
                scores[f, l, c] = scorer(m, X[test], y[test])
                paths[f][l][c] = np.hstack([m.coef_, m.intercept_[:, None]]) if fit_intercept else m.coef_
    total = scores.sum(axis=0)
    best = int(np.argmax(total))  # first best in (ratio, C) order
    l_best, c_best = divmod(best, len(Cs))
    final = optimal_fit(X, y, Cs[c_best], l1_ratios[l_best], fit_intercept, cw)
    return dict(Cs_=list(Cs), C_=Cs[c_best], l1_ratio_=l1_ratios[l_best], coef_=final.coef_.copy(),
                intercept_=final.intercept_.copy(), scores_=scores, coefs_paths_=paths, model=final)


def get_penalty(k, n, criterion):
    if criterion == "bic":
        return k * np.log(n)
    if criterion == "hqic":
        return 2 * k * np.log(np.log(n))
    if criterion == "aic":
        return 2 * k
    if criterion == "aicc_mod":
        return 2 * k + (2 * k**2 + 2 * k) / np.sqrt(n - 1)
    if criterion == "unpenalized":
        return 0
    raise ValueError("Unknown selection criterion.")


# ---------------------------------------------------------------- the two-stage fit
def ada_logit_fit(X, y, l1_ratios_pilot=(0.99,), l1_ratios=(0.5,), gamma="cv", Cs=10, fit_intercept=True, cv=5,
                  criterion="bic", scoring="neg_log_loss", fast=False, class_weight=None, tol=1e-4, max_iter=200):
    n, p = X.shape
    if n < 4:
        cv = 2
    else:
        cv = min(cv, n // 2)
    classes = np.unique(y)
    n_classes = len(classes)
    m = min(7, Cs) if fast else Cs
    custom_Cs = [10.0**e for e in np.linspace(-4, 3, m)]
    stage1 = cv_learner(X, y, custom_Cs, list(l1_ratios_pilot), fit_intercept, cv, scoring, class_weight)
    c = stage1["coef_"]
    importance = (np.abs(c[0]) if n_classes < 3 else np.sum(np.abs(c), axis=0)) + 1e-7
    grid = stage1["Cs_"]
    G = len(grid)
    idx = grid.index(stage1["C_"])
    C_opt = stage1["C_"]
    C_prev, C_next = grid[max(idx - 1, 0)], grid[min(idx + 1, G - 1)]
    C_prev2, C_prev3 = grid[max(idx - 2, 0)], grid[max(idx - 3, 0)]
    cv2 = min(3, cv) if fast else cv
    out = dict(cv=cv, stage1_C=C_opt, importance=importance)
    if fast:
        C = (C_prev + 2 * C_opt) / 3 if C_opt != C_prev else C_opt
        Cs_ = [C]
        out["C_"] = C
    elif C_opt == C_prev:
        step_ratio = grid[1] / grid[0]
        C_max_harsh = C_opt / step_ratio
        Cs_ = [C_max_harsh, C_max_harsh**0.5 * C_opt**0.5, C_opt, C_opt**0.8 * C_next**0.2]
    else:
        Cs_ = [C_prev] + [C_prev**a * C_opt ** (1 - a) for a in (0.75, 2 / 3, 0.5, 1 / 3, 0.25)]
        if C_opt != C_next:
            Cs_.append(C_opt**0.8 * C_next**0.2)
        if C_prev2 < C_prev:
            front = [C_prev2, C_prev2**0.5 * C_prev**0.5]
            if C_prev3 < C_prev2:
                front = [C_prev3, C_prev3**0.5 * C_prev2**0.5] + front
            Cs_ = front + Cs_
    out["Cs_"] = Cs_
    if gamma == "cv":
        best = np.inf
        criteria = []
        for g in [0.5, 1, 2]:
            w = importance**g
            w = w / np.sqrt(np.mean(w**2))
            m2 = cv_learner(X * w, y, Cs_, list(l1_ratios), fit_intercept, cv2, scoring, class_weight)
            if fast:
                score = np.max(np.mean(m2["scores_"], axis=(0, 1)))
                k = np.count_nonzero(m2["coef_"]) + 1
                pen = get_penalty(k, n, criterion)
                crit = pen - 2 * n * score if scoring == "neg_log_loss" else pen - 2 * n * np.log(score + 1e-12)
                criteria.append(crit)
                if crit < best:
                    best, out["gamma_"], out["weights_"], model = crit, g, w, m2
                continue
            avg = np.mean(m2["scores_"], axis=0)
            for i in range(len(l1_ratios)):
                for j in range(len(Cs_)):
                    med = np.median(np.array([m2["coefs_paths_"][f][i][j] for f in range(len(m2["scores_"]))]),
                                    axis=0)
                    k = np.count_nonzero(med) + 1
                    pen = get_penalty(k, n, criterion)
                    s = avg[i, j]
                    crit = pen - 2 * n * s if scoring == "neg_log_loss" else pen - 2 * n * np.log(s + 1e-12)
                    criteria.append(crit)
                    if crit < best:
                        best, out["gamma_"], out["weights_"] = crit, g, w
                        out["l1_ratio_"], out["C_"] = l1_ratios[i], Cs_[j]
        if not fast:
            model = optimal_fit(X * out["weights_"], y, out["C_"], out["l1_ratio_"], fit_intercept,
                                class_weight_dict(y, class_weight))
            model = dict(coef_=model.coef_, intercept_=model.intercept_)
        crit_sorted = np.sort(np.array(criteria))
        out["criterion_gap"] = float(crit_sorted[1] - crit_sorted[0])
    else:
        out["gamma_"] = gamma
        out["weights_"] = importance**gamma
        model = cv_learner(X * out["weights_"], y, Cs_, list(l1_ratios), fit_intercept, cv2, scoring, class_weight)
    out["coef_"] = model["coef_"] * out["weights_"]
    out["intercept_"] = np.asarray(model["intercept_"])
    Z = X @ out["coef_"].T + out["intercept_"]
    if n_classes == 2:
        p1 = 1 / (1 + np.exp(-Z[:, 0]))
        out["proba"] = np.column_stack([1 - p1, p1])
    else:
        E = np.exp(Z - Z.max(axis=1, keepdims=True))
        out["proba"] = E / E.sum(axis=1, keepdims=True)
    return out


def binary_data(seed, n, p, labels=(0, 1)):
    rng = np.random.RandomState(seed)
    X = rng.standard_normal((n, p)) * np.linspace(0.5, 2.0, p)
    w = np.zeros(p)
    w[:3] = [1.2, -0.8, 0.4]
    w = w / np.linspace(0.5, 2.0, p)
    prob = 1 / (1 + np.exp(-(X @ w + 0.2)))
    y = (rng.uniform(size=n) < prob).astype(int)
    return X, np.where(y == 1, labels[1], labels[0]).astype(float)


def multiclass_data(seed, n, p, labels=(0, 1, 2)):
    rng = np.random.RandomState(seed)
    X = rng.standard_normal((n, p))
    W = np.zeros((3, p))
    W[:, :3] = rng.standard_normal((3, 3)) * 1.5
    Z = X @ W.T
    P = np.exp(Z - Z.max(axis=1, keepdims=True))
    P /= P.sum(axis=1, keepdims=True)
    codes = np.array([rng.choice(3, p=row) for row in P])
    return X, np.array(labels, dtype=float)[codes]


def fit_case(name, X, y, **params):
    out = ada_logit_fit(X, y, **params)
    entries = [("X", X), ("y", y)]
    for key in ("l1_ratios_pilot", "l1_ratios"):
        if key in params:
            entries.append((key, np.array(params[key], float)))
    for key in ("gamma", "Cs", "cv", "criterion", "scoring", "fast", "class_weight"):
        if key in params:
            entries.append((key, params[key]))
    entries += [("cv_after", out["cv"]), ("stage1_C", out["stage1_C"]), ("importance", out["importance"]),
                ("Cs_", np.array(out["Cs_"])), ("gamma_", float(out["gamma_"])), ("weights_", out["weights_"]),
                ("coef_", out["coef_"]), ("intercept_", out["intercept_"]), ("proba", out["proba"])]
    if "C_" in out:
        entries.append(("C_", out["C_"]))
    if "l1_ratio_" in out:
        entries.append(("l1_ratio_", out["l1_ratio_"]))
    if "criterion_gap" in out:
        entries.append(("criterion_gap", out["criterion_gap"]))
    write(f"fit_{name}.txt", entries)


def fit_cases():
    Xb, yb = binary_data(21, 120, 6)
    fit_case("binary_default", Xb, yb)
    fit_case("binary_fast", Xb, yb, fast=True)
    fit_case("binary_fixed_gamma", Xb, yb, gamma=1, criterion="not-a-criterion")
    Xm, ym = multiclass_data(22, 120, 5, labels=(1, 2, 3))
    fit_case("multi_aic", Xm, ym, l1_ratios=(0.3, 0.7), criterion="aic", cv=4)
    Xa, ya = binary_data(23, 100, 4, labels=(-1, 1))
    fit_case("binary_accuracy_balanced_fast", Xa, ya, scoring="accuracy", class_weight="balanced", fast=True,
             criterion="hqic")


# ---------------------------------------------------------------- text forms
class AdaLogitCV(ClassifierMixin, BaseEstimator):
    """A stand-in with the estimator's constructor signature, for scikit-learn's text form only."""

    def __init__(self, l1_ratios_pilot=(0.99,), l1_ratios=(0.5,), gamma="cv", Cs=10, fit_intercept=True, cv=5,
                 criterion="bic", scoring="neg_log_loss", fast=False, solver="saga", max_iter=200,
                 class_weight=None, n_jobs=None, tol=0.0001):
        self.l1_ratios_pilot = l1_ratios_pilot
        self.l1_ratios = l1_ratios
        self.gamma = gamma
        self.Cs = Cs
        self.fit_intercept = fit_intercept
        self.cv = cv
        self.criterion = criterion
        self.scoring = scoring
        self.fast = fast
        self.solver = solver
        self.max_iter = max_iter
        self.class_weight = class_weight
        self.n_jobs = n_jobs
        self.tol = tol


# The same settings are spelled out in tests/estimators/ada_logit_cv/ada_logit_cv_protocol_test.cpp.
TEXT_CASES = {
    "defaults": {},
    "two_settings": dict(Cs=5, cv=3),
    "same_as_defaults": dict(Cs=10, tol=0.0001, gamma="cv"),
    "real_for_integer_default": dict(gamma=2.0, max_iter=50),
    "wrapped": dict(l1_ratios=[0.1, 0.5, 0.9], gamma=1.5, criterion="aicc_mod", class_weight="balanced", n_jobs=2,
                    tol=1e-06, max_iter=500, solver="lbfgs", fast=True, fit_intercept=False),
    "long_list": dict(l1_ratios_pilot=[round(0.01 * i, 2) for i in range(1, 41)], Cs=4),
    "explicit_folds": dict(cv=[[list(range(k * 10, k * 10 + 40)), list(range(200 + k, 260 + k))] for k in range(12)],
                           scoring="accuracy"),
}


def text_cases():
    entries = []
    for name, params in TEXT_CASES.items():
        entries.append((f"repr_{name}", repr(AdaLogitCV(**params)).encode("utf-8").hex()))
    try:
        AdaLogitCV().set_params(Cs=5, foo=1)
    except ValueError as e:
        entries.append(("invalid_parameter", str(e).encode("utf-8").hex()))
    entries.append(("param_names", " ".join(AdaLogitCV().get_params().keys())))
    write("text_forms.txt", entries)


if __name__ == "__main__":
    text_cases()
    fit_cases()
