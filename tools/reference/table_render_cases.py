#!/usr/bin/python3
"""Reference fixtures for the aligned text of tables and series (pandas 1.5 `to_string()`), and for
pandas' numeric coercion of text cells.

Run with the Debian interpreter: /usr/bin/python3 tools/reference/table_render_cases.py
It writes one small text file per case under tests/fixtures/table_render/ and the coercion cases
to tests/fixtures/table_render/to_numeric.txt.

File format (read by tests/support/fixture_reader.hpp): one entry per line, `key token...`. Every
text is written as `s:` followed by the hex digits of its UTF-8 bytes, so blanks, tabs and emoji
survive the whitespace-separated format; reals are written with float.hex; `none` is a missing
text cell and `n:<float.hex>` a number held in a text column. Comment lines (`#|`) show the expected
table as it prints, for the reader's eye only.

Entries of a table case:
  index        int:<decimal> or s:<hex> per row
  names        one text per column
  kinds        real, integer or text per column
  col<j>       the cells of column j
  expected     the lines of DataFrame.to_string()
  expected_no_index, expected_no_header, expected_bare
               the same with index=False, header=False, and both (tables with rows only)
  series<j>    the lines of Series.to_string() of column j (with the table's index)
"""
import math
import os
import random
import re

import numpy as np
import pandas as pd

OUT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "table_render")
NAN = float("nan")
INF = float("inf")


def text_token(s):
    return "s:" + s.encode("utf-8").hex()


def real_token(x):
    return float(x).hex()


def cell_token(kind, x):
    if kind == "real":
        return real_token(x)
    if kind == "integer":
        return str(int(x))
    if x is None:
        return "none"
    if isinstance(x, float):
        return "n:" + real_token(x)
    return text_token(x)


def build_frame(columns, index):
    """columns: list of (name, kind, values). Repeated names are allowed."""
    series = []
    for name, kind, values in columns:
        if kind == "real":
            s = pd.Series(np.array(values, dtype="float64"))
        elif kind == "integer":
            s = pd.Series(np.array(values, dtype="int64"))
        else:
            s = pd.Series([NAN if v is None else v for v in values], dtype=object)
        series.append(s.values)
    n = len(index) if index is not None else (len(columns[0][2]) if columns else 0)
    if index is None:
        idx = pd.RangeIndex(n)
    elif all(isinstance(v, int) for v in index):
        idx = pd.Index(index, dtype="int64")
    else:
        idx = pd.Index(index, dtype=object)
    frame = pd.DataFrame({j: s for j, s in enumerate(series)}, index=idx)
    frame.columns = pd.Index([name for name, _, _ in columns], dtype=object)
    return frame


def write_case(name, description, columns, index=None):
    frame = build_frame(columns, index)
    rendered = frame.to_string()
    labels = list(frame.index)
    lines = [f"# {description}", "# pandas 1.5 DataFrame.to_string():"]
    lines += ["#|" + line for line in rendered.split("\n")]
    lines.append("index " + " ".join(f"int:{v}" if isinstance(v, (int, np.integer)) else text_token(v) for v in labels))
    lines.append("names " + " ".join(text_token(c[0]) for c in columns))
    lines.append("kinds " + " ".join(c[1] for c in columns))
    for j, (_, kind, values) in enumerate(columns):
        lines.append(f"col{j} " + " ".join(cell_token(kind, v) for v in values))
    lines.append("expected " + " ".join(text_token(line) for line in rendered.split("\n")))
    if len(frame):
        for key, kwargs in (("expected_no_index", {"index": False}), ("expected_no_header", {"header": False}),
                            ("expected_bare", {"index": False, "header": False})):
            text = frame.to_string(**kwargs)
            lines.append(key + " " + " ".join(text_token(line) for line in text.split("\n")))
    for j in range(len(columns)):
        s = frame.iloc[:, j]
        lines.append(f"series{j} " + " ".join(text_token(line) for line in s.to_string().split("\n")))
    with open(os.path.join(OUT_DIR, name + ".txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def random_reals(rng, n, scale):
    return [rng.gauss(0, 1) * scale for _ in range(n)]


def table_cases():
    rng = random.Random(123)
    write_case("reals", "plain reals: common decimals, trailing zeros trimmed alike",
               [("a", "real", [1.5, 2.25, 3.0]), ("b", "real", [0.1, 0.2, 0.30000000000000004]),
                ("c", "real", [1.0, 2.0, 3.0])])
    write_case("integers", "integer columns, a negative value, a name wider than the values",
               [("n", "integer", [1, 22, 333]), ("wide_name", "integer", [-5, 0, 7]),
                ("big", "integer", [9223372036854775807, -9223372036854775808, 0])])
    write_case("nan_reals", "missing reals print NaN; an all-missing column",
               [("x", "real", [NAN, 1.25, NAN]), ("y", "real", [NAN, NAN, NAN]), ("z", "real", [0.5, NAN, -2.0])])
    write_case("text", "text columns: right-aligned, no blank before the header",
               [("city", "text", ["Oslo", "Rio de Janeiro", "Ho"]), ("code", "text", ["a", "bb", ""]),
                ("v", "real", [1.0, 2.5, -0.25])])
    write_case("emoji_header", "a wide header with emoji: widths count code points",
               [("📈 growth of the ℹ️ thing", "real", [1.5, -2.0]), ("✅", "text", ["ok 👍", "ℹ️"]),
                ("k", "integer", [3, 4])])
    write_case("negatives", "negative numbers and negative zero",
               [("a", "real", [-1.5, -0.0, 2.0]), ("b", "real", [-1e-3, -123.456, 0.0]),
                ("c", "integer", [-1, -10, -100])])
    write_case("exponent", "a column with large values too long for fixed point switches to exponent form",
               [("big", "real", [1.5e7, 123456.789, 0.5]), ("ok", "real", [1.0, 2.0, 3.0]),
                ("huge", "real", [1e300, -2.5e-300, NAN])])
    write_case("tiny", "tiny values switch the whole column to exponent form",
               [("t", "real", [1e-8, 0.5, 3.0]), ("edge", "real", [1e-6, 0.5, 2.0]),
                ("below", "real", [9.99e-7, 0.0, NAN])])
    write_case("large", "large values that stay short in fixed point after trimming",
               [("l", "real", [1234567.0, 2.0, 1e6]), ("l2", "real", [1000000.5, 1.0, 3.0]),
                ("inf", "real", [INF, -INF, 1.0])])
    write_case("mixed_text", "a text column mixing texts, numbers and missing cells",
               [("m", "text", ["abc", None, 1.5, 2.0, -3.125, 1e-9, INF]),
                ("r", "real", [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0])])
    write_case("text_labels", "text row labels are left-aligned",
               [("a", "real", [1.0, 2.0, 3.0]), ("b", "text", ["x", "y", "z"])],
               index=["first", "b", "row three"])
    write_case("negative_labels", "an integer index with a negative label keeps the sign column",
               [("a", "real", [1.0, 2.0, 3.0])], index=[-1, 2, 10])
    write_case("gapped_labels", "integer labels with gaps, as rows kept after a removal",
               [("a", "integer", [5, 6, 7]), ("b", "real", [0.125, 0.25, 0.5])], index=[0, 3, 11])
    write_case("repeated_names", "repeated column names; the last column of a name decides the header's blank",
               [("a", "text", ["x", "y"]), ("a", "real", [1.0, 2.0]), ("b", "real", [3.0, 4.0]),
                ("b", "text", ["p", "q"])])
    write_case("escapes", "tabs and newlines in texts print as \\t and \\n",
               [("col\tname", "text", ["a\tb", "line\nbreak"]), ("c", "real", [1.0, 2.0])])
    write_case("rounding", "six decimals rounded half to even on the exact binary value",
               [("r", "real", [0.1234565, 0.0000005, 2.5e-6, 1.0000005, 123.4567895])])
    write_case("rounding_fixed", "fixed-point six decimals rounded on the exact binary value",
               [("r", "real", [0.1234565, 1.0000005, 123.4567895, 2.0000025, 0.0000015])])
    write_case("one_row", "a single row", [("only", "real", [3.14159265358979])])
    write_case("empty_rows", "no rows", [("a", "real", []), ("b", "text", [])])
    write_case("random_magnitudes", "seeded random reals of several magnitudes",
               [("s%d" % k, "real", random_reals(rng, 8, 10.0 ** k)) for k in (-7, -3, 0, 2, 5, 6, 9)])
    write_case("random_mixed", "seeded random reals with missing values and integers",
               [("x", "real", [v if rng.random() > 0.3 else NAN for v in random_reals(rng, 8, 1000.0)]),
                ("i", "integer", [rng.randint(-1000, 1000) for _ in range(8)]),
                ("y", "real", [round(v, 2) for v in random_reals(rng, 8, 50.0)])])


DECIMAL_TEXT = re.compile(r"^(\s*)([+-]?)(\d*)(\.(\d*))?(([eE])([+-]?\d+))?(\s*)$")


def without_leading_zeros(t):
    """The same number with the leading zeros of its significand dropped. pandas' reader counts them
    toward its 17-digit budget ("000000000001461047" reads 1461040); ours does not, and reads what
    pandas reads from this rewritten text. Zeros right after the point move into the exponent."""
    m = DECIMAL_TEXT.match(t)
    if not m:
        return t
    lead, sign, ip, point, fp, exp_part, _, ex, trail = m.groups()
    fp = fp or ""
    if not (ip or fp):
        return t
    if ip.lstrip("0"):
        stripped = ip.lstrip("0")
        return t if stripped == ip else lead + sign + stripped + (point or "") + (exp_part or "") + trail
    significand = fp.lstrip("0")
    if not significand or fp == significand and not ip:
        return t
    return f"{lead}{sign}{significand}e{(int(ex) if ex else 0) - len(fp)}{trail}"


def coercion_cases():
    """Texts and what pandas' to_numeric(errors='coerce') reads from each (alone in its column), with
    two mends: leading zeros do not count toward pandas' digit budget, and a NUL inside a text makes
    it unparsable (pandas reads "inf\\0x" as infinity)."""
    rng = random.Random(7)
    texts = [" 1.5 ", "1e3", "inf", "-inf", "Infinity", "+inf", " inf", "NaN", "", "abc", "1_000", "0x10",
             "+3", "-0", ".5", "5.", "1e", "\t8\n", "1e400", "1e-400", "0e999", "2e-324", "1e-320",
             "12345678901234567", "123456789012345678901234567890", "-9223372036854775809", "1.5e+3",
             "000000000001461047", "0.00000000000000000000012345", "-00000000000000000000000001.5",
             "0000000000000000000012345678901234567", "0.000000000000000000001234567890123456789e3",
             "000.000", "-0000000000000000000000e5", "inf\0x", "1\0x", "\0"]
    for _ in range(400):
        nd = rng.randint(1, 25)
        s = "".join(rng.choice("0123456789") for _ in range(nd))
        k = rng.randint(0, nd)
        s = s[:k] + "." + s[k:]
        if rng.random() < 0.5:
            s += "e" + str(rng.randint(-330, 310))
        if rng.random() < 0.3:
            s = "-" + s
        texts.append(s)
    lines = ["# pandas 1.5 to_numeric(errors='coerce') of each text alone; value none = missing",
             "# texts and values are paired by position"]
    values = []
    for t in texts:
        v = math.nan if "\0" in t else pd.to_numeric(pd.Series([without_leading_zeros(t)], dtype=object),
                                                    errors="coerce").iloc[0]
        values.append("none" if math.isnan(v) else real_token(float(v)))
    lines.append("texts " + " ".join(text_token(t) for t in texts))
    lines.append("values " + " ".join(values))
    with open(os.path.join(OUT_DIR, "to_numeric.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    os.makedirs(OUT_DIR, exist_ok=True)
    table_cases()
    coercion_cases()
