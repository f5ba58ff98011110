#!/usr/bin/python3
"""Python's own number text for the pyfmt tests: repr, round(x, n), format(x, spec), int formats and
the '%' operator, over a fixed set of doubles chosen to hit the hard spots (exact ties, the repr
exponent switches, subnormals, the largest doubles, values whose shortest digits are long).

Writes tests/fixtures/pyfmt_cases.txt in the shared fixture format: one entry per line,
`<key> <kind> <token>...`. Every text token is written as [text] with '%', blanks and tabs
percent-encoded (%25, %20, %09), so padding survives the whitespace tokeniser; doubles are
float.hex() so they are read back exactly. An expected text that starts with '!' is an error:
!<Kind>:<message>.

Run: /usr/bin/python3 tools/reference/pyfmt_cases.py
"""
import math
import pathlib
import random
import struct

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "pyfmt_cases.txt"


def enc(text):
    return "[" + text.replace("%", "%25").replace(" ", "%20").replace("\t", "%09") + "]"


def hexf(x):
    if math.isnan(x):
        return "-nan" if math.copysign(1.0, x) < 0 else "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x.hex()


def outcome(fn):
    try:
        return enc(fn())
    except (ValueError, TypeError, OverflowError) as e:
        return enc("!" + type(e).__name__ + ":" + str(e))


def special_values():
    vals = [0.0, -0.0, math.inf, -math.inf, math.nan, -math.nan,
            1.0, -1.0, 3.0, 10.0, 100.0, 1e5, 100000.0, 123456.0, 1e15, 1e16, 1e17, 1e22, 1e23,
            9999999999999998.0, 2.0**53, 2.0**53 + 2, 2e16 + 8, 1.7976931348623157e308,
            0.1, 0.2, 0.1 + 0.2, 1 / 3, 2 / 3, 0.3, 1.1, 2.2, 3.3,
            1e-4, 1e-5, 0.0001, 0.00011, 9.999e-5, 0.00009999999999999999, 1.5e-5, 123e-7,
            5e-324, 1e-323, 2.2250738585072014e-308, 2.225073858507201e-308, 1e-310, 4.9406564584124654e-320,
            0.5, 1.5, 2.5, 3.5, -0.5, -1.5, -2.5, 0.125, 0.375, 0.625, -0.125, 2.675, 1.005, 0.045,
            0.0045, 1.25, 1.35, 12.5, 125.0, 1250.0, 1234.5, 98765.4321, 0.0123456, 1234.5678,
            -0.0456789, 99.999, 999.9, 999999.0, 999999.5, 1e6, 2.5e6, -3.46e9, 1.5e12,
            0.000123, -0.0005, 0.001, 3.14159, 42.0, -12.3456, 250.5, 251.5, 0.05, 0.15, 0.25, 0.35,
            5.0, 15.0, 25.0, 0.95, 0.995, 9.995, 9.5, 99.5, 999.5, 0.0005, 0.00015, 1e-7, 1.0000000000000002,
            0.9999999999999999, 123456789.0, 1234567890123.0, 12345678901234567.0, 4.35, 8.675, 0.285,
            1.45, 2.345, 1e100, 1e-100, 6.02214076e23, 1.602176634e-19, 2.0**-1074 * 3, 2.0**1023]
    vals += [-v for v in vals[5:60]]
    rng = random.Random(20240601)
    for _ in range(60):  # random bit patterns across the whole range
        bits = rng.getrandbits(64)
        x = struct.unpack("<d", struct.pack("<Q", bits))[0]
        if math.isfinite(x):
            vals.append(x)
    for k in range(-25, 26):  # random values at every scale
        vals.append(rng.uniform(1, 10) * 10.0**k)
        vals.append(-rng.uniform(1, 10) * 10.0**k)
    for k in range(-8, 9):  # decimal ties at several scales
        vals.append(float(f"2.5e{k}"))
        vals.append(float(f"1.25e{k}"))
    seen, out = set(), []
    for v in vals:
        key = hexf(v)
        if key not in seen:
            seen.add(key)
            out.append(v)
    return out


FLOAT_SPECS = ["", ".2f", ".0f", ".1f", ".3f", ".6f", "f", ".10f", ".17f", ".2e", ".0e", "e", ".3e",
               ".12e", "E", "g", ".1g", ".2g", ".3g", ".4g", ".10g", ".17g", "G", "#g", "#.3g",
               ".0g", ".3", ".1", ".12", "%", ".1%", ".0%", ",", ",.2f", ",.0f", "_.3f", ",g", ",.3e",
               "+.2f", " .2f", "+", "z.2f", "10.2f", "<10.2f", "^11.3f", "*>12.2e", "=+12.2f",
               "012.2f", "012,.2f", "010", "08,.1f", "#.0f", "#.0e", "-^9", "n", ".3n", "+.3%",
               "013,.3f", "0=15,.2f"]
FLOAT_ERROR_SPECS = [".2d", ".", "xf", ",n", ",_f", "_,f"]
INT_VALUES = [0, 1, -1, 7, 42, -42, 999, 1000, -1234, 123456789, 9223372036854775807,
              -9223372036854775808, 1234567, 2500000]
INT_SPECS = ["", "d", ",", ",d", "_d", "+d", " d", "5d", "<6", "^7", "08d", "08,", "=+9",
             ".2f", ".3e", "g", "%", ".1%", ",.2f", "n"]
INT_ERROR_SPECS = [".2d", "z", "q"]
PERCENT_CONVERSIONS = ["%.2f", "%f", "%.0f", "%.3e", "%e", "%g", "%.3g", "%10.3f", "%-10.3f|",
                       "%+.2f", "% .2f", "%010.2f", "%-010.2f|", "%+010.2f", "%#.0f", "%#g", "%d",
                       "%5d", "%05d", "%+d", "%.3d", "%s", "%r", "%8s|", "%-8s|", "%.3s",
                       "[%.2f%%]", "%.1f%%", "%E", "%G", "x=%9.4g!"]
PERCENT_ERRORS = ["%x", "%q", "%.2f %.2f", "no conversion", "%"]
ROUND_DIGITS = [0, 1, 2, 3, 4, 5, 8, 10, 15, 17, 20, -1, -2, -3, -5, -10, -20, 300, 323, 324, -308, -309]
INT_ROUND = [(0, -1), (5, -1), (15, -1), (25, -1), (-25, -1), (98765, -1), (98765, -2), (1250, -2),
             (1350, -2), (-1350, -2), (1249, -2), (1251, -2), (5000, -4), (5001, -4), (15000, -4),
             (123, 2), (-7, 0), (9223372036854775807, -18), (-9223372036854775808, -18),
             (9223372036854775807, -19), (9223372036854775807, -30), (4500000000000000000, -19),
             (5000000000000000000, -19)]


def main():
    values = special_values()
    lines = []

    def add(*tokens):
        lines.append(f"c{len(lines):05d} " + " ".join(tokens))

    for v in values:
        add("repr", hexf(v), enc(repr(v)))
    for i, v in enumerate(values):
        digits = ROUND_DIGITS if i < 70 else [0, 2, -1, 20]
        for n in digits:
            add("round", hexf(v), str(n), outcome(lambda: hexf(round(v, n))))
        if math.isfinite(v):
            add("round0", hexf(v), hexf(float(round(v))))
    fmt_values = [v for i, v in enumerate(values) if i < 55 or i % 14 == 0]
    for v in fmt_values:
        for spec in FLOAT_SPECS:
            add("format", hexf(v), enc(spec), outcome(lambda: format(v, spec)))
    for spec in FLOAT_ERROR_SPECS:
        add("format", hexf(1.5), enc(spec), outcome(lambda: format(1.5, spec)))
    for n in INT_VALUES:
        for spec in INT_SPECS:
            add("iformat", str(n), enc(spec), outcome(lambda: format(n, spec)))
    for spec in INT_ERROR_SPECS:
        add("iformat", "5", enc(spec), outcome(lambda: format(5, spec)))
    for v in fmt_values[::2]:
        for conv in PERCENT_CONVERSIONS:
            add("percent", hexf(v), enc(conv), outcome(lambda: conv % v))
    for conv in PERCENT_ERRORS:
        add("percent", hexf(1.5), enc(conv), outcome(lambda: conv % 1.5))
    for n, d in INT_ROUND:  # results beyond 64 bits are an overflow error in C++
        r = round(n, d)
        fits = -2**63 <= r < 2**63
        add("iround", str(n), str(d), enc(str(r) if fits else "!OverflowError:rounded value too large to represent"))
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text("# Generated by tools/reference/pyfmt_cases.py; do not edit.\n" + "\n".join(lines) + "\n")
    print(f"{OUT}: {len(lines)} cases, {OUT.stat().st_size} bytes")


if __name__ == "__main__":
    main()
