#!/usr/bin/env python3
"""An independent model of sphergen, in exact rational arithmetic, for cross-checking.

It writes the include file that sphergen must write for a data file, computing every value
with Python's exact integers and fractions: the decimal reading with its 18 significant
digits and its three scaling products (each rounded to a 64-bit significand, ties to even),
the rounding to double and to single, the scaled coordinates, the exact decimal digits of each
single and the field layouts. It shares no code with the C++ sources, so a fault in either is
seen as a difference.

It covers decimal numbers only: a data file with radix forms (&H...) or type suffixes is
rejected (exit 3), as is one that would stop with an error. Usage:

    include_oracle.py SPHERGEN DATAFILE...

runs SPHERGEN on a copy of each data file in a temporary directory and compares its include
file with the model's, byte for byte; exit 0 when all agree.
"""
import os
import shutil
import subprocess
import sys
import tempfile
from fractions import Fraction


class Unsupported(Exception):
    pass


def round_to_bits(value, bits, min_exponent=None):
    """value (a non-negative Fraction) rounded to `bits` significant bits, ties to even.
    With min_exponent, the quantum never goes below 2**min_exponent (subnormals)."""
    if value == 0:
        return Fraction(0)
    num, den = value.numerator, value.denominator
    exponent = num.bit_length() - den.bit_length() - bits
    # Adjust so that 2**(bits-1) <= value / 2**exponent < 2**bits.
    while True:
        scaled = value / (Fraction(2) ** exponent)
        if scaled >= 2 ** bits:
            exponent += 1
        elif scaled < 2 ** (bits - 1):
            exponent -= 1
        else:
            break
    if min_exponent is not None and exponent < min_exponent:
        exponent = min_exponent
    scaled = value / (Fraction(2) ** exponent)
    whole = scaled.numerator // scaled.denominator
    rest = scaled - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return Fraction(whole) * Fraction(2) ** exponent


def to_extended(value):
    return round_to_bits(value, 64)


def to_double(value):
    return round_to_bits(value, 53, -1074)


FLT_MAX = Fraction((2 ** 24 - 1) * 2 ** 104)


def to_single(value):
    negative = value < 0
    rounded = round_to_bits(abs(value), 24, -149)
    if rounded > FLT_MAX:
        raise Unsupported("a value beyond the single range stops the run")
    return -rounded if negative else rounded


POWERS = {}
for level, step, count in ((0, 1, 7), (1, 8, 7), (2, 64, 5)):
    for d in range(1, count + 1):
        k = d * step
        POWERS[(level, d, +1)] = to_extended(Fraction(10) ** k)
        POWERS[(level, d, -1)] = to_extended(Fraction(1, 10 ** k))

OVERFLOW_LIMIT = (2 - Fraction(1, 2 ** 53)) * Fraction(2) ** 1023


def read_number(text):
    """The decimal reading of a field."""
    i = 0
    while i < len(text) and text[i] in " \t\n":
        i += 1
    text = text[i:i + 255]
    if text.startswith("&"):
        raise Unsupported("radix form")
    i = 0

    def skip():
        nonlocal i
        while i < len(text) and text[i] in " \t\n\r":
            i += 1

    skip()
    negative = False
    if i < len(text) and text[i] in "+-":
        negative = text[i] == "-"
        i += 1
    digits = ""
    k = 0
    seen_point = False
    zeros_after_point = 0
    while True:
        skip()
        if i >= len(text):
            break
        c = text[i]
        if c.isdigit():
            if digits == "" and c == "0":
                if seen_point:
                    zeros_after_point += 1
            else:
                if len(digits) < 18:
                    digits += c
                if not seen_point:
                    k += 1
            i += 1
        elif c == "." and not seen_point:
            seen_point = True
            i += 1
        else:
            break
    if digits and k == 0:
        k = -zeros_after_point
    x = 0
    skip()
    if i < len(text) and text[i] in "eEdD":
        i += 1
        skip()
        exp_negative = False
        if i < len(text) and text[i] in "+-":
            exp_negative = text[i] == "-"
            i += 1
        while True:
            skip()
            if i < len(text) and text[i].isdigit():
                x = min(32767, x * 10 + int(text[i]))
                i += 1
            else:
                break
        if exp_negative:
            x = -x
    skip()
    if i < len(text) and text[i] in "%&":
        raise Unsupported("type suffix")
    if not digits:
        return Fraction(0)
    m = int(digits.ljust(18, "0"))
    e = max(-346, min(314, k - 18 + x))
    r = Fraction(m)
    sign = 1 if e > 0 else -1
    magnitude = abs(e)
    for level, digit in ((0, magnitude & 7), (1, (magnitude >> 3) & 7), (2, magnitude >> 6)):
        if digit:
            r = to_extended(r * POWERS[(level, digit, sign)])
    if r >= OVERFLOW_LIMIT:
        raise Unsupported("overflow stops the run")
    result = to_double(r)
    return -result if negative else result


COORDINATE_SCALE = to_single(Fraction(1, 100))


def scaled(value, factor):
    product = to_extended(abs(value) * factor)
    return to_single(-product if value < 0 else product)


def take_field(working, delimiter):
    pos = working.find(delimiter) + 1
    if pos > 1:
        return working[:pos - 1], working[pos:]
    return "", working


def read_atom(line):
    if "atomlocation(" not in line:
        return None
    working = line[13:]
    _, working = take_field(working, "(")
    values = []
    for _ in range(8):
        field, working = take_field(working, ",")
        values.append(read_number(field))
    x, y, z = (scaled(v, COORDINATE_SCALE) for v in values[:3])
    radius = scaled(values[3], Fraction(10))
    for v in values[4:7]:
        to_single(v)
    return x, y, z, radius, to_single(values[7])


def to_digits(value):
    """(negative, digit string, E) with |value| = 0.digits * 10**E to 16 digits."""
    if value == 0:
        return False, "0", 1
    magnitude = abs(value)
    e = 0
    while Fraction(10) ** e <= magnitude:
        e += 1
    while Fraction(10) ** (e - 1) > magnitude:
        e -= 1
    q = magnitude * Fraction(10) ** (16 - e)
    n = q.numerator // q.denominator
    if q - n >= Fraction(1, 2):
        n += 1
    if n == 10 ** 16:
        n //= 10
        e += 1
    return value < 0, str(n).rstrip("0"), e


def round_digits(digits, e, k):
    if k >= len(digits):
        return digits, e
    if k == 0:
        return ("1", e + 1) if digits[0] >= "5" else ("0", e)
    if digits[k] < "5":
        return digits[:k].rstrip("0") or "0", e
    n = int(digits[:k]) + 1
    if len(str(n)) > k:
        return "1", e + 1
    return str(n).rstrip("0"), e


def layout(negative, digits, e, p, d, point):
    k = e + d
    if 0 <= k < len(digits):
        digits, e = round_digits(digits, e, k)
    if digits == "0" or k < 0:
        digits, e = ("0", 0) if k < 0 or digits == "0" else (digits, e)
    i = e if e > 0 else 0
    needed = i + (1 if negative else 0)

    def plain(width_p, digits, e, i, needed):
        out = " " * (width_p - needed - (1 if i == 0 and needed < width_p else 0))
        if negative:
            out += "-"
        if i == 0 and needed < width_p:
            out += "0"
        out += "".join(digits[j] if j < len(digits) else "0" for j in range(i))
        if point:
            frac = ""
            if e < 0:
                frac += "0" * min(-e, d)
            rest = digits[i:] if e >= 0 else digits
            frac += rest
            out += "." + (frac + "0" * d)[:d]
        return out

    if needed <= p:
        return plain(p, digits, e, i, needed)
    if needed - p <= 4:
        return "%" + plain(needed, digits, e, i, needed).lstrip(" ")
    q = p - 1
    m = q + d
    neg, d0, e0 = negative, digits, e
    d1, e1 = round_digits(d0, e0, m)
    x = e1 - q
    mantissa = plain(p, d1, q, q, q + (1 if neg else 0))
    return "%" + mantissa + "E" + ("+" if x >= 0 else "-") + "%02d" % abs(x)


def number_field(value, p, d):
    negative, digits, e = to_digits(value)
    return layout(negative, digits, e, p, d, d > 0)


def count_field(count):
    digits = str(count).rstrip("0") or "0"
    return layout(False, digits, len(str(count)) if count else 1, 3, 0, False)


def number_text_digit(slot):
    return str(slot)[0]


def read_lines(data):
    data = data.split(b"\x1a", 1)[0]
    lines = []
    current = bytearray()
    i = 0
    while i < len(data):
        c = data[i]
        if c == 13:
            lines.append(bytes(current))
            current = bytearray()
            if i + 1 < len(data) and data[i + 1] == 10:
                i += 1
        elif c == 10:
            current.append(c)
            while i + 1 < len(data) and data[i + 1] in (10,):
                i += 1
                current.append(10)
            if i + 1 < len(data) and data[i + 1] == 13:
                i += 1
                current.append(13)
        elif c != 0:
            current.append(c)
        i += 1
        if i == len(data) and current:
            lines.append(bytes(current))
    return [line.decode("latin-1") for line in lines]


def include_file(base, data):
    out = ["// Input FIle: " + base.upper() + ".DAT", ""]
    types = [Fraction(0)]
    counts = [0]
    ext = dict(xmin=0, ymin=0, zmin=0, rmin=0, xmax=0, ymax=0, zmax=0, rmax=0)
    for line in read_lines(data):
        atom = read_atom(line)
        if atom is None:
            continue
        x, y, z, r, t = atom
        if t in types:
            slot = types.index(t)
            counts[slot] += 1
        else:
            types.append(t)
            counts.append(1)
            slot = len(types) - 1
        out.append("object { sphere {<%s %s %s> %s} texture { molo%s }} " % (
            number_field(x, 5, 3), number_field(y, 5, 3), number_field(z, 5, 3),
            number_field(r, 3, 4), number_text_digit(slot)))
        ext["xmin"] = min(ext["xmin"], x)
        ext["ymin"] = min(ext["ymin"], y)
        ext["zmin"] = min(ext["zmin"], z)
        if r < ext["rmin"] or ext["rmin"] == 0:
            ext["rmin"] = r
        ext["xmax"] = max(ext["xmax"], x)
        ext["ymax"] = max(ext["ymax"], y)
        ext["zmax"] = max(ext["zmax"], z)
        ext["rmax"] = max(ext["rmax"], r)
    out += ["", "//"]
    for slot in range(1, len(types)):
        out.append("// texture molo%s  = %s atoms" % (number_text_digit(slot), count_field(counts[slot])))
    out.append("//")
    for axis, name in (("x", "X"), ("y", "Y"), ("z", "Z")):
        out.append("//   %smin   =%s     %smax =%s" % (
            name, number_field(ext[axis + "min"], 5, 4), name, number_field(ext[axis + "max"], 5, 4)))
    out.append("//")
    out.append("//  Radius  =%s to%s" % (number_field(ext["rmin"], 5, 4), number_field(ext["rmax"], 5, 4)))
    out.append("//")
    return ("\r\n".join(out) + "\r\n").encode("latin-1")


def main():
    sphergen = sys.argv[1]
    failures = 0
    for path in sys.argv[2:]:
        base = os.path.splitext(os.path.basename(path))[0]
        with open(path, "rb") as f:
            data = f.read()
        try:
            expected = include_file(base, data)
        except Unsupported as why:
            print("%s: outside the model (%s)" % (path, why))
            return 3
        with tempfile.TemporaryDirectory() as work:
            shutil.copy(path, os.path.join(work, base + ".dat"))
            run = subprocess.run([sphergen, base], cwd=work, stdout=subprocess.PIPE, stdin=subprocess.DEVNULL)
            with open(os.path.join(work, base.upper() + ".inc") if os.path.exists(
                    os.path.join(work, base.upper() + ".inc")) else os.path.join(work, base + ".inc"), "rb") as f:
                actual = f.read()
        if run.returncode != 0 or actual != expected:
            failures += 1
            print("%s: sphergen exit %d, include file differs from the model" % (path, run.returncode))
            a, e = actual.split(b"\r\n"), expected.split(b"\r\n")
            shown = 0
            for n, (la, le) in enumerate(zip(a, e)):
                if la != le and shown < 10:
                    print("  line %d\n    sphergen: %r\n    model:    %r" % (n + 1, la, le))
                    shown += 1
            if len(a) != len(e):
                print("  %d lines from sphergen, %d from the model" % (len(a), len(e)))
        else:
            print("%s: identical (%d bytes)" % (path, len(actual)))
    print("%d passed, %d failed" % (len(sys.argv) - 2 - failures, failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
