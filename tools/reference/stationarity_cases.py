#!/usr/bin/python3
"""Reference stationarity tests from statsmodels 0.13: adfuller(x, regression='c', autolag='AIC') and
kpss(x, regression='c', nlags='auto'), with MacKinnon's approximate p-value (mackinnonp, regression
'c', N=1) on a grid of test statistics.

Series: white noise, random walks, AR(1) with phi 0.9, linear trends with noise, a large offset, an
almost constant series and very short samples, n from 4 to 2000. For every series the fixture holds
the values, the ADF statistic, p-value, lag used and observation count, and the KPSS statistic,
p-value and lag count.

Writes tests/fixtures/stats/stationarity.txt in the shared fixture format
(tests/support/fixture_reader.hpp); doubles are float.hex().

Run: /usr/bin/python3 tools/reference/stationarity_cases.py
"""
import pathlib
import warnings

import numpy as np
from statsmodels.tools.sm_exceptions import InterpolationWarning
from statsmodels.tsa.adfvalues import mackinnonp
from statsmodels.tsa.stattools import adfuller, kpss

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "stats"


def ar1(rng, n, phi):
    e = rng.normal(size=n)
    x = np.empty(n)
    x[0] = e[0]
    for t in range(1, n):
        x[t] = phi * x[t - 1] + e[t]
    return x


def series(rng):
    cases = []
    for n in (20, 50, 100, 500, 2000):
        cases.append((f"white_noise_{n}", rng.normal(size=n)))
    for n in (20, 100, 1000, 2000):
        cases.append((f"random_walk_{n}", np.cumsum(rng.normal(size=n))))
    for n in (50, 200, 2000):
        cases.append((f"ar1_phi09_{n}", ar1(rng, n, 0.9)))
    for k in range(6):  # KPSS statistics inside the table, p-values interpolated
        cases.append((f"ar1_phi095_120_{k}", ar1(rng, 120, 0.95)))
    for n, slope in ((30, 0.5), (300, 0.05), (1500, 0.01)):
        t = np.arange(n, dtype=float)
        cases.append((f"trend_{n}", 3.0 + slope * t + rng.normal(size=n)))
    cases.append(("offset_1e6_400", 1e6 + rng.normal(size=400)))
    # fluctuations 1e-5 of the level: the regression is ill-conditioned (level against constant), and
    # smaller ones leave no digits that two least-squares codes share
    cases.append(("almost_constant_60", 5.0 + 5e-5 * rng.normal(size=60)))
    cases.append(("one_jump_50", np.r_[np.full(49, 1.0), 2.0]))
    cases.append(("sine_noise_250", np.sin(np.arange(250) / 8.0) + 0.3 * rng.normal(size=250)))
    for n in (4, 5, 7, 10):
        cases.append((f"short_{n}", rng.normal(size=n)))
    return cases


def main():
    rng = np.random.default_rng(20240611)
    entries = []
    names = []
    for name, x in series(rng):
        adf = adfuller(x, regression="c", autolag="AIC")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", InterpolationWarning)
            k = kpss(x, regression="c", nlags="auto")
        names.append(name)
        entries += [
            (f"{name}_x", x),
            (f"{name}_adf_stat", float(adf[0])),
            (f"{name}_adf_pvalue", float(adf[1])),
            (f"{name}_adf_usedlag", int(adf[2])),
            (f"{name}_adf_nobs", int(adf[3])),
            (f"{name}_kpss_stat", float(k[0])),
            (f"{name}_kpss_pvalue", float(k[1])),
            (f"{name}_kpss_lags", int(k[2])),
        ]
    tau = np.r_[np.linspace(-20.0, 3.0, 231), [-18.83, -1.61, 2.74, -1.6100000000000001]]
    entries = [("series", " ".join(names))] + entries
    entries += [("mackinnon_tau", tau), ("mackinnon_p", [mackinnonp(t, regression="c", N=1) for t in tau])]
    write_entries(OUT_DIR, "stationarity.txt", "tools/reference/stationarity_cases.py", entries)


if __name__ == "__main__":
    main()
