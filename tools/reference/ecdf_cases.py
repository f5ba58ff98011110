#!/usr/bin/python3
"""Reference empirical distribution functions from statsmodels 0.13 (ECDF(sample, side='left') and
ECDF(sample, side='right')) and scipy 1.10's percentileofscore(a, score, kind='mean').

Samples: ties, ten values (linspace levels such as 0.30000000000000004), one value, a sample with a
NaN (counted in n by the ECDF, NaN for percentileofscore) and one with infinities. The scores are
every sample value, points between and beyond them and +-inf; NaN scores and -inf from the left,
where the C++ side deliberately differs from statsmodels, are left to hand-written tests.

Writes tests/fixtures/stats/ecdf.txt in the shared fixture format (tests/support/fixture_reader.hpp);
doubles are float.hex().

Run: /usr/bin/python3 tools/reference/ecdf_cases.py
"""
import pathlib

import numpy as np
from scipy import stats
from statsmodels.distributions.empirical_distribution import ECDF

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "stats"


def samples(rng):
    return [
        ("ties", np.round(rng.normal(size=37), 1)),
        ("ten", np.arange(10.0)),
        ("one", np.array([2.5])),
        ("missing", np.array([3.0, np.nan, 1.0, 2.0, 2.0, np.nan, 5.0])),
        ("infinite", np.array([-np.inf, 0.0, 1.5, np.inf, 1.5])),
    ]


def scores(x):
    present = np.unique(x[~np.isnan(x)])
    finite = present[np.isfinite(present)]
    mids = (finite[1:] + finite[:-1]) / 2 if finite.size > 1 else np.array([])
    extra = [finite.min() - 1.0, finite.max() + 1.0, np.inf] if finite.size else [np.inf]
    v = np.r_[present, mids, extra]
    return v[v != -np.inf]


def main():
    rng = np.random.default_rng(99)
    entries = []
    names = []
    for name, x in samples(rng):
        v = scores(x)
        names.append(name)
        entries += [
            (f"{name}_sample", x),
            (f"{name}_v", v),
            (f"{name}_left", ECDF(x, side="left")(v)),
            (f"{name}_right", ECDF(x, side="right")(v)),
            (f"{name}_percentileofscore", [stats.percentileofscore(x, s, kind="mean") for s in v]),
        ]
    entries = [("samples", " ".join(names))] + entries
    write_entries(OUT_DIR, "ecdf.txt", "tools/reference/ecdf_cases.py", entries)


if __name__ == "__main__":
    main()
