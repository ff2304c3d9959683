#!/usr/bin/env python3
"""Writes VARIED.dat: atom lines whose numbers cover the number grammar's decimal forms and
the field layouts' edges (carries, %-forms, exponential forms, signs of tiny values, long
mantissas, blanks inside numbers, keyword offsets). Deterministic: the same file every run.

    make_varied.py > tests/e2e/fixtures/oracle/VARIED.dat
"""
import random
import sys

rng = random.Random(20261220)


def mantissa_text():
    kind = rng.randrange(9)
    if kind == 0:
        return str(rng.randrange(-99999, 100000))
    if kind == 1:
        return "%.*f" % (rng.randrange(0, 7), rng.uniform(-2e6, 2e6))
    if kind == 2:  # near the carry and overflow edges of the fields
        base = rng.choice([999999.995, 9999999.9995, 99999.9995, 999.95, 9999.95, 99999.5, 0.0005, 0.00005])
        return "%s%.*f" % (rng.choice(["", "-"]), rng.randrange(2, 9), base * rng.choice([1, 1, 100, 0.01]))
    if kind == 3:  # long mantissas: only 18 digits count
        digits = "".join(rng.choice("0123456789") for _ in range(rng.randrange(15, 26)))
        point = rng.randrange(0, len(digits))
        return rng.choice(["", "-"]) + digits[:point] + "." + digits[point:]
    if kind == 4:  # exponents, either letter, either case
        return "%s%d.%d%s%+d" % (rng.choice(["", "-", "+"]), rng.randrange(10), rng.randrange(1000),
                                 rng.choice("EeDd"), rng.randrange(-45, 36))
    if kind == 5:  # blanks and tabs inside a number
        text = "%.3f" % rng.uniform(-5000, 5000)
        at = rng.randrange(1, len(text))
        return text[:at] + rng.choice([" ", "\t", "  "]) + text[at:]
    if kind == 6:  # leading zeros and values below 1
        return "%s0.%s%d" % (rng.choice(["", "-"]), "0" * rng.randrange(0, 9), rng.randrange(1, 10 ** 6))
    if kind == 7:  # not a number at all, or nothing
        return rng.choice(["", "abc", "(", "-", ".", " "])
    return "%d" % rng.randrange(-10 ** 9, 10 ** 9)


def atom_line():
    values = [mantissa_text() for _ in range(4)] + ["0", "0", "0"]
    values.append(rng.choice(["1", "6", "7", "8", "16", "0", "-0", "6.0", "1.5", "60E-1", "0.0"]))
    body = ",".join(values) + ","
    prefix = rng.choice(["", "", "", "", "  ", "X", "ab", "0123456789012345"])
    return prefix + "atomlocation(" + body


lines = ["varied atom lines for the exact-arithmetic cross-check", "Atomlocation(1,2,3,4,5,6,7,8,"]
lines += [atom_line() for _ in range(3000)]
sys.stdout.buffer.write(("\r\n".join(lines) + "\r\n").encode("ascii"))
