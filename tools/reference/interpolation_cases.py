#!/usr/bin/python3
"""Reference values of scipy 1.10's LinearNDInterpolator (piecewise-linear on the Delaunay
triangulation, NaN outside the convex hull, rescale=False) and of the single nearest neighbour by
Euclidean distance (cKDTree, as NearestNDInterpolator queries it) for the interpolation tests.

Each case holds scattered 2-D points with their values, scipy's Delaunay simplices (vertex order as
scipy stores them), 200 query points inside and outside the hull, the interpolated values of the
queries evaluated as one batch, and the index of each query's nearest point. Where several points
are equally near, the fixture names the lowest of their indices (the C++ rule) after checking that
cKDTree picked one of them.

The cases: the 20-point leaf-cost table of the time estimate (raw units, rectangles of its grid are
split by qhull's choice of diagonal), uniform random points, an integer grid (every cell cospherical),
an anisotropic set spanning five decades on one axis and a set holding a duplicated point.

Writes tests/fixtures/interpolation/<case>.txt in the shared fixture format
(tests/support/fixture_reader.hpp); doubles are float.hex(), missing values `nan`.

Run: /usr/bin/python3 tools/reference/interpolation_cases.py
"""
import pathlib

import numpy as np
from scipy.interpolate import LinearNDInterpolator
from scipy.spatial import Delaunay, cKDTree

from fixture_io import integers, matrix, vector

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "interpolation"

BENCHMARKS = np.array([
    [5, 2, 292], [20, 5, 258], [20, 10, 217], [80, 5, 238], [80, 10, 153], [80, 20, 211],
    [320, 5, 273], [320, 10, 135], [320, 20, 140], [1280, 5, 104], [1280, 10, 91], [1280, 20, 106],
    [5000, 5, 48], [5000, 10, 65], [5000, 20, 88], [20000, 5, 37], [20000, 10, 44], [20000, 20, 69],
    [50000, 5, 31], [50000, 20, 58],
], dtype=float)


def nearest_lowest_index(points, queries):
    """Index of the nearest point per query, the lowest index among exact ties, checked against cKDTree."""
    _, kd = cKDTree(points).query(queries, k=1)
    d2 = ((queries[:, None, :] - points[None, :, :]) ** 2).sum(axis=2)
    best = d2.min(axis=1)
    chosen = np.empty(len(queries), dtype=int)
    for i in range(len(queries)):
        tied = np.flatnonzero(d2[i] == best[i])
        assert kd[i] in tied, (i, kd[i], tied)
        chosen[i] = tied[0]
    return chosen


def write_case(name, about, points, values, queries):
    points = np.ascontiguousarray(points, dtype=float)
    values = np.ascontiguousarray(values, dtype=float)
    queries = np.ascontiguousarray(queries, dtype=float)
    assert queries.shape == (200, 2), queries.shape
    tri = Delaunay(points)
    interpolated = LinearNDInterpolator(points, values)(queries)
    text = f"# {about}\n"
    text += matrix("points", points) + vector("values", values)
    text += integers("simplices", tri.simplices)
    text += matrix("queries", queries) + vector("interpolated", interpolated)
    text += integers("nearest", nearest_lowest_index(points, queries))
    OUT.mkdir(parents=True, exist_ok=True)
    (OUT / f"{name}.txt").write_text(text)
    inside = np.count_nonzero(~np.isnan(interpolated))
    print(f"{name}: {len(points)} points, {len(tri.simplices)} triangles, {inside} of 200 queries inside")


def box_queries(rng, points, count, margin=0.25):
    lo, hi = points.min(axis=0), points.max(axis=0)
    span = hi - lo
    return rng.uniform(lo - margin * span, hi + margin * span, size=(count, 2))


def benchmark_queries(rng):
    points = BENCHMARKS[:, :2]
    worked = np.array([[320, 10], [200, 5], [100000, 10], [1000, 40], [160, 7], [930, 12]], dtype=float)
    # Centres of the grid's rectangles, where the two possible diagonals give different values.
    ns = np.array([20, 80, 320, 1280, 5000, 20000, 50000], dtype=float)
    ps = np.array([5, 10, 20], dtype=float)
    centres = np.array([[(a + b) / 2, (c + d) / 2] for a, b in zip(ns, ns[1:]) for c, d in zip(ps, ps[1:])])
    fixed = np.vstack([points, worked, centres])
    count = 200 - len(fixed)
    spread = np.column_stack([10 ** rng.uniform(0.3, 5.2, count), rng.uniform(0.0, 26.0, count)])
    return np.vstack([fixed, spread])


def main():
    rng = np.random.default_rng(20240917)

    write_case("benchmarks", "the 20 (n, p) points of the leaf-cost table with their multipliers C",
               BENCHMARKS[:, :2], BENCHMARKS[:, 2], benchmark_queries(rng))

    points = rng.uniform(0.0, 1.0, size=(30, 2))
    values = rng.normal(0.0, 1.0, 30)
    queries = np.vstack([points[:10], box_queries(rng, points, 190)])
    write_case("uniform_30", "30 uniform points of the unit square", points, values, queries)

    gx, gy = np.meshgrid(np.arange(6.0), np.arange(5.0))
    points = np.column_stack([gx.ravel(), gy.ravel()])
    values = rng.normal(10.0, 3.0, len(points))
    queries = box_queries(rng, points, 200, margin=0.15)
    write_case("integer_grid_6x5", "a 6 x 5 integer grid: every cell has four cospherical corners",
               points, values, queries)

    points = np.column_stack([10 ** rng.uniform(1.0, 5.0, 25), rng.integers(1, 31, 25).astype(float)])
    values = rng.uniform(20.0, 300.0, 25)
    queries = np.column_stack([10 ** rng.uniform(0.8, 5.2, 200), rng.uniform(0.0, 32.0, 200)])
    write_case("anisotropic_25", "25 points spanning five decades on the first axis and 1..30 on the second",
               points, values, queries)

    points = rng.normal(0.0, 1.0, size=(15, 2))
    points = np.vstack([points, points[4]])
    values = rng.normal(0.0, 1.0, 16)
    queries = np.vstack([points[4:5], box_queries(rng, points, 199)])
    write_case("duplicate_point", "15 normal points, the fifth repeated as the last with another value",
               points, values, queries)


if __name__ == "__main__":
    main()
