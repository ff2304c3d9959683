#!/usr/bin/env python3
"""Makes a large atom data file by repeating the atom lines of a real one.

    make_atoms.py SOURCE.dat COUNT OUTPUT.dat

The lines of SOURCE that hold no atom keyword are copied first, as a header. Then the
atom lines are cycled until COUNT of them are written; copy k of the structure has its
x, y and z shifted by a few angstrom (a different shift per copy and per axis), so that
the numbers vary from copy to copy as they do in a real snapshot. The values keep the
source's layout: hundredths of an angstrom with at most two decimals, every value
followed by a comma, CR LF line ends.
"""

import sys

KEYWORD = b"atomlocation("


def to_centi(text):
    """A decimal text with at most two decimals as a whole number of hundredths."""
    negative = text.startswith(b"-")
    digits = text[1:] if negative else text
    whole, _, fraction = digits.partition(b".")
    if len(fraction) > 2:
        raise ValueError(f"more than two decimals: {text!r}")
    value = int(whole or b"0") * 100 + int((fraction + b"00")[:2])
    return -value if negative else value


def from_centi(value):
    """The shortest decimal text of a whole number of hundredths."""
    sign = "-" if value < 0 else ""
    whole, fraction = divmod(abs(value), 100)
    if fraction == 0:
        return f"{sign}{whole}"
    if fraction % 10 == 0:
        return f"{sign}{whole}.{fraction // 10}"
    return f"{sign}{whole}.{fraction:02d}"


def shift(copy, axis):
    """The shift of copy `copy` on one axis, in hundredths of a hundredth (+-10 angstrom)."""
    if copy == 0:
        return 0
    return (copy * (7919 + 104729 * axis)) % 200001 - 100000


def make(source, count, output):
    header, atoms = [], []
    with open(source, "rb") as data:
        for line in data.read().split(b"\r\n"):
            if KEYWORD in line:
                values = line[len(KEYWORD):].split(b",")
                atoms.append(([to_centi(v) for v in values[:3]], b",".join(values[3:]).decode()))
            elif not atoms and line:
                header.append(line)
    if not atoms:
        raise SystemExit(f"{source}: no atom lines")
    with open(output, "w", newline="", buffering=1 << 20) as out:
        for line in header:
            out.write(line.decode("latin-1") + "\r\n")
        written, copy = 0, 0
        while written < count:
            dx, dy, dz = (shift(copy, axis) for axis in range(3))
            block = atoms[: count - written]
            out.write("".join(
                f"atomlocation({from_centi(x + dx)},{from_centi(y + dy)},{from_centi(z + dz)},{rest}\r\n"
                for (x, y, z), rest in block))
            written += len(block)
            copy += 1


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    make(sys.argv[1], int(sys.argv[2]), sys.argv[3])
