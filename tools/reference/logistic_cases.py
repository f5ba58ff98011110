#!/usr/bin/python3
"""Reference fixtures for the logistic learners (plain and cross-validated) and stratified folds.

Run with the Debian interpreter: /usr/bin/python3 tools/reference/logistic_cases.py
It writes small text files under tests/fixtures/logistic/:

- fit_*.txt: LogisticRegression fits driven to the optimum (saga with tol=1e-10 for the elastic
  net, lbfgs with gtol=1e-10 for the ridge penalty with balanced class weights), with the objective
  of scikit-learn 1.2 evaluated at the reference coefficients;
- cv_*.txt: LogisticRegressionCV fits (saga, tol=1e-10) with their fold scores in the layout
  [fold, l1 ratio, C], the chosen C and l1 ratio and the refitted coefficients;
- folds_*.txt: StratifiedKFold(k) test parts for a few label vectors.

File format: one entry per line, `key token...`; lines that start with blanks continue the entry
above (matrix rows). Reals are written with float.hex so they are read back exactly.
"""
import os
import warnings

import numpy as np
from sklearn.linear_model import LogisticRegression, LogisticRegressionCV
from sklearn.model_selection import StratifiedKFold
from sklearn.utils.class_weight import compute_class_weight

from fixture_io import write_entries

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "logistic")
TIGHT = dict(tol=1e-10, max_iter=100000)


def write(name, entries):
    write_entries(OUT_DIR, name, "tools/reference/logistic_cases.py", entries)


# ---------------------------------------------------------------- data
def binary_data(seed, n, p, labels=(0, 1)):
    rng = np.random.RandomState(seed)
    X = rng.standard_normal((n, p))
    w = np.zeros(p)
    w[: min(3, p)] = [1.5, -1.0, 0.5][: min(3, p)]
    prob = 1 / (1 + np.exp(-(X @ w + 0.3)))
    y01 = (rng.uniform(size=n) < prob).astype(int)
    return X, np.where(y01 == 1, labels[1], labels[0]).astype(float)


def multiclass_data(seed, n, p, labels=(0, 1, 2)):
    rng = np.random.RandomState(seed)
    X = rng.standard_normal((n, p))
    W = rng.standard_normal((len(labels), p)) * 1.2
    W[:, -1] = 0.0  # an irrelevant column
    Z = X @ W.T + np.array([0.2, -0.1, 0.0][: len(labels)])
    P = np.exp(Z - Z.max(axis=1, keepdims=True))
    P /= P.sum(axis=1, keepdims=True)
    codes = np.array([rng.choice(len(labels), p=row) for row in P])
    return X, np.array(labels, dtype=float)[codes]


# ---------------------------------------------------------------- objective
def objective(X, y, coef, intercept, C, l1_ratio, sample_weight):
    classes = np.unique(y)
    if len(classes) == 2:
        z = X @ coef[0] + intercept[0]
        t = (y == classes[1]).astype(float)
        loss = np.logaddexp(0, z) - t * z
    else:
        Z = X @ coef.T + intercept
        m = Z.max(axis=1, keepdims=True)
        lse = (m + np.log(np.exp(Z - m).sum(axis=1, keepdims=True)))[:, 0]
        codes = np.searchsorted(classes, y)
        loss = lse - Z[np.arange(len(y)), codes]
    pen = (1 - l1_ratio) / (2 * C) * np.sum(coef**2) + l1_ratio / C * np.sum(np.abs(coef))
    return float(np.sum(sample_weight * loss) + pen)


def kkt_violation(X, y, coef, intercept, C, l1_ratio, sample_weight, fit_intercept=True):
    """Largest violation of the optimality conditions of the objective, per unit of row weight."""
    classes = np.unique(y)
    if len(classes) == 2:
        z = X @ coef[0] + intercept[0]
        G = (sample_weight * (1 / (1 + np.exp(-z)) - (y == classes[1])))[:, None]
    else:
        Z = X @ coef.T + intercept
        P = np.exp(Z - Z.max(axis=1, keepdims=True))
        P /= P.sum(axis=1, keepdims=True)
        Y = (y[:, None] == classes[None, :]).astype(float)
        G = sample_weight[:, None] * (P - Y)
    grad = (X.T @ G).T + (1 - l1_ratio) / C * coef
    lam1 = l1_ratio / C
    viol = np.where(coef > 0, np.abs(grad + lam1), np.where(coef < 0, np.abs(grad - lam1),
                                                              np.maximum(np.abs(grad) - lam1, 0)))
    worst = viol.max()
    if fit_intercept:
        worst = max(worst, np.abs(G.sum(axis=0)).max())
    return worst / sample_weight.sum()


def intercept_only_optimum(y, sample_weight):
    """The exact optimum when every coefficient is zero: the log-odds of the weighted class shares."""
    classes = np.unique(y)
    share = np.array([sample_weight[y == c].sum() for c in classes])
    if len(classes) == 2:
        return np.array([np.log(share[1] / share[0])])
    b = np.log(share)
    return b - b.mean()


def row_weights(y, class_weight):
    classes = np.unique(y)
    w = compute_class_weight(class_weight, classes=classes, y=y)
    return w[np.searchsorted(classes, y)]


def class_weight_entries(class_weight):
    if class_weight is None:
        return [("class_weight", "none")]
    if class_weight == "balanced":
        return [("class_weight", "balanced")]
    keys = sorted(class_weight)
    return [("class_weight", "map"), ("class_weight_labels", np.array(keys, float)),
            ("class_weight_values", np.array([class_weight[k] for k in keys], float))]


# ---------------------------------------------------------------- plain fits
def fit_case(name, X, y, C, l1_ratio, solver, fit_intercept=True, class_weight=None):
    if solver == "saga":
        model = LogisticRegression(penalty="elasticnet", solver="saga", C=C, l1_ratio=l1_ratio,
                                   fit_intercept=fit_intercept, class_weight=class_weight, random_state=0, **TIGHT)
    else:
        assert l1_ratio == 0.0
        model = LogisticRegression(penalty="l2", solver="lbfgs", C=C, fit_intercept=fit_intercept,
                                   class_weight=class_weight, **TIGHT)
    model.fit(X, y)
    coef = model.coef_
    intercept = model.intercept_ if fit_intercept else np.zeros(coef.shape[0])
    sw = row_weights(y, class_weight)
    reference = solver
    if not coef.any() and fit_intercept:
        # saga stops at once when every coefficient is zero, leaving the intercept short of its
        # optimum; that optimum is known in closed form.
        intercept = intercept_only_optimum(y, sw)
        reference = "closed_form_intercept"
    violation = kkt_violation(X, y, coef, intercept, C, l1_ratio, sw, fit_intercept)
    # lbfgs also stops on its relative objective change (ftol), a little short of gtol.
    assert violation < (1e-7 if solver == "saga" else 1e-5), (name, violation)
    obj = objective(X, y, coef, intercept, C, l1_ratio, sw)
    write(f"fit_{name}.txt", [
        ("X", X), ("y", y), ("C", C), ("l1_ratio", l1_ratio), ("fit_intercept", fit_intercept),
        ("solver", solver), ("reference", reference), *class_weight_entries(class_weight),
        ("coef", coef), ("intercept", intercept), ("objective", obj), ("n_iter", int(model.n_iter_[0])),
    ])


def plain_cases():
    Xb, yb = binary_data(1, 80, 5)
    Xm, ym = multiclass_data(2, 90, 4)
    for C in (0.05, 1.0, 20.0):
        for r in (0.0, 0.5, 1.0):
            tag = f"C{C:g}_r{r:g}".replace(".", "p")
            fit_case(f"binary_{tag}", Xb, yb, C, r, "saga")
            fit_case(f"multi_{tag}", Xm, ym, C, r, "saga")
    Xl, yl = binary_data(3, 60, 4, labels=(3, 7))
    fit_case("binary_labels37_no_intercept", Xl, yl, 0.5, 0.3, "saga", fit_intercept=False)
    fit_case("binary_dict_weights", Xl, yl, 2.0, 0.7, "saga", class_weight={3.0: 2.0, 7.0: 0.5})
    # Unbalanced classes, so "balanced" weights differ from one.
    Xu, yu = binary_data(4, 70, 3)
    yu[:20] = 1.0
    fit_case("binary_balanced_lbfgs", Xu, yu, 1.0, 0.0, "lbfgs", class_weight="balanced")
    Xv, yv = multiclass_data(5, 75, 3, labels=(1, 4, 9))
    fit_case("multi_balanced_lbfgs", Xv, yv, 0.3, 0.0, "lbfgs", class_weight="balanced")


# ---------------------------------------------------------------- cross-validated fits
def cv_case(name, X, y, Cs, l1_ratios, cv, scoring, class_weight=None, fit_intercept=True):
    model = LogisticRegressionCV(Cs=Cs, l1_ratios=l1_ratios, penalty="elasticnet", solver="saga", cv=cv,
                                 scoring=scoring, class_weight=class_weight, fit_intercept=fit_intercept,
                                 random_state=0, **TIGHT)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        model.fit(X, y)
    # Every fold fit must be at its optimum (saga leaves the intercept short when all coefficients
    # are zero, so grids here keep some coefficient nonzero).
    folds = list(StratifiedKFold(cv).split(X, y))
    # One (folds, Cs, ratios, coefficients) array per class row (a single one for two classes).
    paths = np.stack(list(model.coefs_paths_.values()), axis=3)
    for f, (train, _) in enumerate(folds):
        sw = row_weights(y, class_weight)[train] if class_weight is None else (
            compute_class_weight(class_weight, classes=np.unique(y), y=y)[np.searchsorted(np.unique(y), y[train])])
        for c, C in enumerate(model.Cs_):
            for r, ratio in enumerate(l1_ratios):
                w = paths[f, c, r]
                coef, b = (w[:, :-1], w[:, -1]) if fit_intercept else (w, np.zeros(w.shape[0]))
                assert coef.any(), (name, f, C, ratio)
                v = kkt_violation(X[train], y[train], coef, b, C, ratio, sw, fit_intercept)
                assert v < 1e-6, (name, f, C, ratio, v)
    scores = next(iter(model.scores_.values()))  # (folds, Cs, ratios) in scikit-learn 1.2
    scores = np.transpose(scores, (0, 2, 1))      # -> (folds, ratios, Cs)
    totals = scores.sum(axis=0)
    order = np.sort(totals.ravel())[::-1]
    entries = [
        ("X", X), ("y", y), ("cv", cv), ("scoring", scoring), ("fit_intercept", fit_intercept),
        *class_weight_entries(class_weight),
        ("l1_ratios", np.array(l1_ratios, float)),
    ]
    entries.append(("Cs_count", Cs) if isinstance(Cs, int) else ("Cs", np.array(Cs, float)))
    entries += [("Cs_used", model.Cs_), ("n_folds", scores.shape[0])]
    for f in range(scores.shape[0]):
        entries.append((f"scores_{f}", scores[f]))
    entries += [
        ("C_", float(model.C_[0])), ("l1_ratio_", float(model.l1_ratio_[0])),
        ("coef", model.coef_), ("intercept", model.intercept_),
        ("best_gap", float(order[0] - order[1]) if len(order) > 1 else 1.0),
    ]
    write(f"cv_{name}.txt", entries)


def cv_cases():
    Xb, yb = binary_data(11, 90, 4)
    cv_case("binary_logloss", Xb, yb, [0.1, 0.4, 2.0, 10.0], [0.2, 0.9], 4, "neg_log_loss")
    Xm, ym = multiclass_data(12, 96, 3, labels=(0, 2, 5))
    cv_case("multi_logloss", Xm, ym, [0.2, 1.0, 8.0], [0.5], 3, "neg_log_loss")
    Xa, ya = binary_data(13, 80, 3, labels=(-1, 1))
    ya[:12] = -1.0
    cv_case("binary_accuracy_balanced", Xa, ya, [0.1, 0.3, 1.0], [0.0, 0.6], 5, "accuracy",
            class_weight="balanced")


# ---------------------------------------------------------------- stratified folds
def folds_case(name, y, k):
    X = np.zeros((len(y), 1))
    test_fold = np.empty(len(y), dtype=int)
    for f, (_, test) in enumerate(StratifiedKFold(k).split(X, y)):
        test_fold[test] = f
    write(f"folds_{name}.txt", [("y", np.asarray(y, float)), ("k", k), ("test_fold", test_fold.astype(float))])


def fold_cases():
    rng = np.random.RandomState(7)
    folds_case("balanced_binary", np.array([0, 1] * 10), 5)
    folds_case("appearance_order", np.array([2, 2, 0, 1, 0, 2, 1, 1, 0, 2, 2, 0, 1, 2]), 3)
    folds_case("unbalanced_three", rng.choice([0, 1, 2], size=37, p=[0.6, 0.3, 0.1]), 4)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        folds_case("small_class", np.array([1, 1, 1, 1, 0, 1, 1, 0, 1, 1]), 3)


if __name__ == "__main__":
    plain_cases()
    cv_cases()
    fold_cases()
