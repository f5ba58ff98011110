#!/usr/bin/python3
"""Reference results for the report number text (smart_round_str) and significant-digit rounding
(precision_round), written from their rules on top of Python's own round() and format().

Writes tests/fixtures/smart_round_cases.txt in the shared fixture format: one entry per line,
`<key> <kind> <token>...`; doubles as float.hex(), texts as [text] with '%', blanks and tabs
percent-encoded (%25, %20, %09).

  smart <value kind> <value> <decimal_places> <threshold> <scientific_threshold> <tiny_threshold>
        <scientific_places> <use_compact> <expected text>
      value kinds: real (hex), int (decimal), bool (True/False), none (-), text ([text]),
                   list (integers joined by commas)
  precision real <hex> <digits> <expected hex, or !OverflowError>
  precision int <n> <digits> <expected n>

Run: /usr/bin/python3 tools/reference/smart_round_cases.py
"""
import math
import pathlib
import random

OUT = pathlib.Path(__file__).resolve().parents[2] / "tests" / "fixtures" / "smart_round_cases.txt"


def smart_round_str(x, decimal_places=2, threshold=100.0, scientific_threshold=1e6,
                    tiny_threshold=0.001, scientific_places=2, use_compact=True):
    # Not a number, or a boolean: the plain text form.
    if not isinstance(x, (int, float)) or isinstance(x, bool):
        return str(x)
    if x == 0:
        return "0"
    # An infinity passes every magnitude test; this library shows it as inf / -inf.
    if isinstance(x, float) and math.isinf(x):
        return str(x)
    a = abs(x)
    if 0 < a < tiny_threshold:
        return format(x, "." + str(scientific_places) + "e")
    if use_compact:
        for unit, letter in ((1_000_000_000, "B"), (1_000_000, "M"), (1000, "K")):
            if a >= unit:
                return format(round(x / unit, 1), ".1f") + letter
    elif a >= scientific_threshold:
        return format(x, "." + str(scientific_places) + "e")
    if a >= threshold:
        return str(round(x))
    return format(x, "." + str(decimal_places) + "f")


def precision_round(number, digits=3):
    text = "{:e}".format(number)
    if "e" not in text:  # inf, nan: returned unchanged
        return number
    e = int(text.split("e")[1])
    return round(number, digits - e)


def enc(text):
    return "[" + text.replace("%", "%25").replace(" ", "%20").replace("\t", "%09") + "]"


def hexf(x):
    if math.isnan(x):
        return "nan"
    if math.isinf(x):
        return "inf" if x > 0 else "-inf"
    return x.hex()


def value_tokens(x):
    if x is None:
        return "none -"
    if isinstance(x, bool):
        return f"bool {x}"
    if isinstance(x, int):
        return f"int {x}"
    if isinstance(x, float):
        return f"real {hexf(x)}"
    if isinstance(x, list):
        return "list " + ",".join(str(v) for v in x)
    return f"text {enc(str(x))}"


OPTION_SETS = [
    dict(),
    dict(use_compact=False),
    dict(decimal_places=3),
    dict(decimal_places=0),
    dict(scientific_places=3),
    dict(scientific_places=0, use_compact=False),
    dict(threshold=10.0),
    dict(threshold=0.5),
    dict(tiny_threshold=1e-5),
    dict(scientific_threshold=1000.0, use_compact=False),
    dict(threshold=1e7, use_compact=False, scientific_threshold=1e300, decimal_places=1),
]


def smart_values():
    vals = ["abc", "", "a b", None, True, False, [1, 2],
            0, 0.0, -0.0, 0.000123, -0.0005, 0.001, 0.000999, 3.14159, 42, -12.3456, 99.999, 100.0,
            100.5, 101.5, 250.5, 251.5, 999.9, 999.5, 1000, 1234.5, 1250, 1250.0, 1350.0, -1500,
            999999, 999950.0, 2500000, 2250000.0, -3460000000, 1.5e12, 1e300, -1e300, math.nan,
            math.inf, -math.inf, 0.000123456, 5e-324, 1e-310, -7, 7, 12, 10**12, -(10**15),
            9223372036854775807, 0.5, -0.5, 1.5, 2.5, 0.125, 0.375, 0.45, -0.45, 0.995, 9.995, 1e-4,
            -2.5e-7, 0.01, 0.015, 0.025, 1e6, 1e9, -1e9, 999999999.0, 1e3, 1e-3, 0.1 + 0.2, 1 / 3]
    rng = random.Random(7)
    for k in range(-12, 14):
        vals.append(rng.uniform(1, 10) * 10.0**k)
        vals.append(-rng.uniform(1, 10) * 10.0**k)
    return vals


def precision_values():
    vals = [0.0, -0.0, 0.0123456, 1234.5678, 98765.4321, -0.0456789, 1.0, 0.05, 0.049999, 0.9999995,
            9.9999995, 999999.5, 0.00012345, 1.2345e-10, 6.02e23, 1.7976931348623157e308, 5e-324,
            2.2250738585072014e-308, 0.125, 1.2345, 12345.0, 0.1 + 0.2, 1 / 3, math.inf, -math.inf,
            math.nan, 1e-300, 0.8765432, 0.000999999]
    rng = random.Random(11)
    for k in range(-20, 21, 2):
        vals.append(rng.uniform(1, 10) * 10.0**k)
        vals.append(-rng.uniform(0.1, 1) * 10.0**k)
    return vals


PRECISION_INTS = [0, 7, -7, 98765, 12345, 123456789, -98765, 99995, 9999950, 1234567890123456789]


def main():
    lines = []

    def add(*tokens):
        lines.append(f"c{len(lines):05d} " + " ".join(tokens))

    for x in smart_values():
        for opts in OPTION_SETS:
            o = dict(decimal_places=2, threshold=100.0, scientific_threshold=1e6, tiny_threshold=0.001,
                     scientific_places=2, use_compact=True)
            o.update(opts)
            add("smart", value_tokens(x), str(o["decimal_places"]), hexf(o["threshold"]),
                hexf(o["scientific_threshold"]), hexf(o["tiny_threshold"]), str(o["scientific_places"]),
                str(o["use_compact"]), enc(smart_round_str(x, **o)))
    for x in precision_values():
        for digits in (3, 0, 1, 5, 10, -1, -3):
            try:
                expected = hexf(precision_round(x, digits))
            except OverflowError:
                expected = "!OverflowError"
            add("precision", "real", hexf(x), str(digits), expected)
    for n in PRECISION_INTS:
        for digits in (3, 0, 1, 5, -1):
            add("precision", "int", str(n), str(digits), str(precision_round(n, digits)))
    OUT.parent.mkdir(parents=True, exist_ok=True)
    OUT.write_text("# Generated by tools/reference/smart_round_cases.py; do not edit.\n" + "\n".join(lines) + "\n")
    print(f"{OUT}: {len(lines)} cases, {OUT.stat().st_size} bytes")


if __name__ == "__main__":
    main()
