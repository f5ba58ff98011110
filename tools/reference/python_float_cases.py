#!/usr/bin/python3
"""What Python's float() makes of texts: the strict reading of table cells.

Run with the Debian interpreter: /usr/bin/python3 tools/reference/python_float_cases.py
It writes tests/fixtures/python_float.txt: `texts` (UTF-8 bytes in hex, s:<hex>), and for each text
in `values` its float() as float.hex (nan and -nan by name) or `error`, and in `messages` the
ValueError text (s:<hex>, or `-` when float() accepts the text).

The texts are hand-picked edge cases (signs, points, exponents, underscores, white space and
digits of other scripts, NUL, quotes for repr) and 2500 seeded random strings over an alphabet of
the characters that matter to the reader.
"""
import math
import os
import random

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "fixtures", "python_float.txt")

EDGE = [
    "nan", "NaN", "-nan", "+nan", " infinity ", "iNfInItY", "-Infinity", "+inf", "inf", "in", "infinit", "nan(1)",
    "1e309", "-1e309", "1e-400", "-1e-400", "4.9e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
    "1.7976931348623157e308", "1.7976931348623159e308", "1e99999999999999999999", "1e-99999999999999999999",
    "0e99999999999999999999", "1_000", "1__000", "_1", "1_", "1_.5", "1._5", "1e1_0", "1_e5", "1.5_5",
    "0x10", "1e", "1e+", "e5", ".", ".5", "5.", "+.5e-3", "-0", "-0.0", "+0", "00012", "0.000000000000000000001",
    "000000000001461047", "0.00000000000000000000012345", "12345678901234567890123456789",
    "0.1000000000000000055511151231257827021181583404541015625",
    "", " ", "  \t1\n", "\x0b1\x0c", "\x1c1", "1\x1f", "1 2", "++1", "+-1", "1\x00", "\x00", "inf\x00x",
    "\u00a01", "1\u2028", "1\x85", "\u30001\u3000", "\u0661\u0662\u0663", "\u0661_\u0662", "\uff11\uff12.\uff15",
    "\U0001d7cf", "1e\u0662", "\u0967\u0966", "\u200b1", "1\u00ad", "é", "a'b", 'a"b', "a'\"b", "\\", "\x7f",
    "\x80", "\u0378", "1\ufeff", "\U0001F600", "tab\there", "new\nline", "cr\rret", "bell\x07",
]

ALPHABET = list("0123456789._eE+- \tinfatyIN") + ["\x00", "\u0663", "\u3000", "\u00a0", "x", "'"]


def text_token(s):
    return "s:" + s.encode("utf-8").hex()


def value_token(x):
    if math.isnan(x):
        return "-nan" if math.copysign(1.0, x) < 0 else "nan"
    return x.hex()


def main():
    rng = random.Random(20240611)
    texts = list(EDGE)
    for _ in range(2500):
        texts.append("".join(rng.choice(ALPHABET) for _ in range(rng.randint(1, 8))))
    values, messages = [], []
    for t in texts:
        try:
            values.append(value_token(float(t)))
            messages.append("-")
        except ValueError as e:
            values.append("error")
            messages.append(text_token(str(e)))
    lines = ["# Python float() of each text: value (float.hex, nan, -nan) or error with its message",
             "texts " + " ".join(text_token(t) for t in texts),
             "values " + " ".join(values),
             "messages " + " ".join(messages)]
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    accepted = sum(v != "error" for v in values)
    print(f"{len(texts)} texts, {accepted} accepted")


if __name__ == "__main__":
    main()
