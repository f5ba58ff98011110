#!/usr/bin/python3
"""Reference colours of the "viridis" colour map: the 256 entries of matplotlib's lookup table as
0-255 RGB triples, against which the chart layer's interpolated map is checked (within one unit).

Writes tests/fixtures/chart/viridis.txt in the shared fixture format (tests/support/fixture_reader.hpp).

Run: /usr/bin/python3 tools/reference/colormap_cases.py
"""
import pathlib

import matplotlib
import numpy as np

from fixture_io import write_entries

OUT_DIR = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "chart"


def main():
    cmap = matplotlib.colormaps["viridis"]
    rgb = np.round(np.array([cmap(i)[:3] for i in range(cmap.N)]) * 255.0)
    write_entries(OUT_DIR, "viridis.txt", "tools/reference/colormap_cases.py", [("rgb", rgb)])


if __name__ == "__main__":
    main()
