#!/usr/bin/python3
"""Reference values of scikit-learn 1.2's elastic-net path, cross-validated elastic net and
cross-validated ridge for the linear-learning tests.

Data sets are written once (data_<name>.txt: X and y); every case names its data set:
- path_<case>.txt: sklearn.linear_model.enet_path with the case's settings (alphas, coefs,
  dual_gaps, n_iters);
- cv_<case>.txt: ElasticNetCV given the folds of KFold(k, shuffle=True, random_state=123) or
  TimeSeriesSplit(k) as a list (alphas_, mse_path_, the chosen position, coef_, intercept_);
- ridge_<case>.txt: RidgeCV over the given candidates with the same folds (mean fold R^2 per
  candidate from the equivalent GridSearchCV, alpha_, coef_, intercept_).

Writes tests/fixtures/learn/ in the shared fixture format (tests/support/fixture_reader.hpp); reals
are float.hex() so they are read back exactly.

Run: /usr/bin/python3 tools/reference/enet_cases.py
"""
import pathlib
import warnings

import numpy as np
from sklearn.exceptions import ConvergenceWarning
from sklearn.linear_model import ElasticNetCV, Ridge, RidgeCV, enet_path
from sklearn.model_selection import GridSearchCV, KFold, TimeSeriesSplit

from fixture_io import hexf, integers, matrix, vector

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "learn"


def correlated_data(seed, n, p, n_informative, offset):
    rng = np.random.RandomState(seed)
    latent = rng.normal(size=(n, 1))
    X = rng.normal(size=(n, p)) + 0.6 * latent
    X = X * rng.uniform(0.5, 3.0, size=p) + offset * rng.normal(size=p)
    beta = np.zeros(p)
    beta[:n_informative] = rng.uniform(1.0, 3.0, size=n_informative) * rng.choice([-1, 1], n_informative)
    y = X @ beta + 5.0 + rng.normal(scale=1.5, size=n)
    return X, y


def centred(X, y):
    return X - X.mean(axis=0), y - y.mean()


DATA = {}


def data_set(name, X, y, about):
    DATA[name] = (np.asfortranarray(X), np.asarray(y, dtype=float))
    (OUT / f"data_{name}.txt").write_text(f"# {about}\n" + matrix("X", X) + vector("y", y))


def write(name, about, text):
    (OUT / name).write_text(f"# {about}\n" + text)


def path_case(name, data, about, **settings):
    X, y = DATA[data]
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        # enet_path updates a float64 coef_init in place: hand it a copy.
        call = dict(settings, coef_init=np.array(settings["coef_init"])) if "coef_init" in settings else settings
        alphas, coefs, gaps, n_iters = enet_path(X, y, return_n_iter=True, **call)
    converged = not any(issubclass(w.category, ConvergenceWarning) for w in caught)
    text = f"data {data}\n"
    text += f"l1_ratio {hexf(settings['l1_ratio'])}\n"
    text += f"eps {hexf(settings.get('eps', 1e-3))}\n"
    text += f"n_alphas {settings.get('n_alphas', 100)}\n"
    text += f"precompute {str(settings.get('precompute', 'auto')).lower()}\n"
    text += f"tol {hexf(settings.get('tol', 1e-4))}\n"
    text += f"max_iter {settings.get('max_iter', 1000)}\n"
    text += vector("given_alphas", settings["alphas"]) if "alphas" in settings else "given_alphas none\n"
    text += vector("coef_init", settings["coef_init"]) if "coef_init" in settings else "coef_init none\n"
    text += f"converged {str(converged).lower()}\n"
    text += vector("alphas", alphas) + matrix("coefs", coefs) + vector("dual_gaps", gaps)
    text += integers("n_iters", n_iters)
    write(f"path_{name}.txt", about, text)


def folds_of(kind, k, n):
    splitter = KFold(k, shuffle=True, random_state=123) if kind == "shuffled" else TimeSeriesSplit(k)
    return list(splitter.split(np.zeros((n, 1))))


def cv_case(name, data, about, kind, k, **settings):
    X, y = DATA[data]
    folds = folds_of(kind, k, len(y))
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", ConvergenceWarning)
        model = ElasticNetCV(cv=folds, **settings).fit(X, y)
    best = int(np.flatnonzero(model.alphas_ == model.alpha_)[0])
    text = f"data {data}\nfolds {kind} {k}\n"
    text += f"l1_ratio {hexf(settings['l1_ratio'])}\n"
    text += f"n_alphas {settings.get('n_alphas', 100)}\n"
    text += f"fit_intercept {str(settings.get('fit_intercept', True)).lower()}\n"
    text += f"precompute {str(settings.get('precompute', 'auto')).lower()}\n"
    text += f"max_iter {settings.get('max_iter', 1000)}\n"
    text += f"tol {hexf(settings.get('tol', 1e-4))}\n"
    text += vector("alphas", model.alphas_) + matrix("mse_path", model.mse_path_)
    text += f"best {best}\n" + vector("coef", model.coef_) + f"intercept {hexf(model.intercept_)}\n"
    write(f"cv_{name}.txt", about, text)


def ridge_case(name, data, about, kind, k, alphas, fit_intercept):
    X, y = DATA[data]
    folds = folds_of(kind, k, len(y))
    model = RidgeCV(alphas=alphas, fit_intercept=fit_intercept, cv=folds).fit(X, y)
    grid = GridSearchCV(Ridge(fit_intercept=fit_intercept), {"alpha": list(alphas)}, cv=folds).fit(X, y)
    assert grid.best_params_["alpha"] == model.alpha_
    text = f"data {data}\nfolds {kind} {k}\nfit_intercept {str(fit_intercept).lower()}\n"
    text += vector("candidates", alphas) + vector("mean_scores", grid.cv_results_["mean_test_score"])
    text += f"alpha {hexf(model.alpha_)}\n" + vector("coef", model.coef_)
    text += f"intercept {hexf(model.intercept_)}\n"
    write(f"ridge_{name}.txt", about, text)


def main():
    OUT.mkdir(parents=True, exist_ok=True)
    data_set("tall", *correlated_data(1, 60, 8, 3, 2.0), "60 x 8, correlated columns with offsets")
    data_set("wide", *correlated_data(2, 20, 40, 4, 1.0), "20 x 40, correlated columns with offsets")
    data_set("tall_centred", *centred(*correlated_data(3, 80, 6, 3, 0.0)), "80 x 6, centred")
    data_set("cv_tall", *correlated_data(4, 80, 6, 2, 3.0), "80 x 6 with offsets")
    data_set("cv_wide", *correlated_data(5, 30, 50, 5, 1.0), "30 x 50 with offsets")
    X, _ = DATA["tall"]
    data_set("tiny_y", X, np.full(60, 1e-18), "the columns of tall with a target of 1e-18")
    data_set("zero_y", X, np.zeros(60), "the columns of tall with a zero target")

    for l1 in (0.5, 0.95, 0.99, 1.0):
        tag = str(l1).replace(".", "")
        path_case(f"tall_{tag}", "tall", f"n > p (Gram variant), l1_ratio {l1}", l1_ratio=l1, n_alphas=20)
        path_case(f"wide_{tag}", "wide", f"n < p, l1_ratio {l1}", l1_ratio=l1, n_alphas=20)
    path_case("tall_residual", "tall", "n > p without Gram matrix", l1_ratio=0.95, n_alphas=20,
              precompute=False)
    path_case("tall_tight", "tall_centred", "tight tolerance, 100 penalties", l1_ratio=0.7, tol=1e-10,
              n_alphas=100, eps=1e-4)
    rng = np.random.RandomState(7)
    path_case("wide_explicit", "wide", "explicit unsorted grid with a warm start", l1_ratio=0.7,
              alphas=[0.05, 0.3, 0.1, 0.01], coef_init=rng.normal(scale=0.1, size=40))
    path_case("tall_max_iter", "tall", "iteration cap reached", l1_ratio=0.5, n_alphas=5, eps=1e-6,
              max_iter=3, precompute=False)
    path_case("tiny_y", "tiny_y", "alpha_max below the 1e-15 floor", l1_ratio=0.5, n_alphas=4)
    path_case("zero_y", "zero_y", "zero target", l1_ratio=1.0, n_alphas=3, max_iter=20)

    cv_case("tall_05", "cv_tall", "intercept, Gram folds", "shuffled", 5, l1_ratio=0.5, n_alphas=50)
    cv_case("tall_095_centred", "tall_centred", "no intercept on centred data", "shuffled", 5,
            l1_ratio=0.95, n_alphas=50, fit_intercept=False)
    cv_case("tall_lasso_nogram", "cv_tall", "lasso without Gram matrix, max_iter 100", "shuffled", 4,
            l1_ratio=1.0, n_alphas=50, precompute=False, max_iter=100)
    cv_case("wide_095", "cv_wide", "n < p", "shuffled", 5, l1_ratio=0.95, n_alphas=50)
    cv_case("tall_series", "cv_tall", "time-series folds", "series", 5, l1_ratio=0.99, n_alphas=50)
    cv_case("wide_gram", "cv_wide", "Gram matrix forced on a wide problem", "shuffled", 3, l1_ratio=0.5,
            n_alphas=30, precompute=True)

    ridge_alphas = (0.01, 0.1, 0.5, 1.0, 5.0, 10.0, 50.0, 100.0)
    ridge_case("tall", "cv_tall", "n > p", "shuffled", 5, ridge_alphas, True)
    ridge_case("wide", "cv_wide", "n < p", "shuffled", 5, ridge_alphas, True)
    ridge_case("wide_series", "cv_wide", "time-series folds", "series", 4, ridge_alphas, True)
    ridge_case("tall_no_intercept", "tall_centred", "no intercept", "shuffled", 3, ridge_alphas, False)


if __name__ == "__main__":
    main()
