#!/usr/bin/env python3
"""Prints the body of kPowersOfTen in power_table.cpp.

Each entry is the number with a 64-bit significand (top bit set) nearest to the exact
power of ten, ties to an even significand: 10^k = significand * 2^binaryExponent within
half a unit of the significand's last bit. Python's integers are exact, so the rounding is
done on the exact value: for 10^k the top 64 bits of the integer, for 10^-k the quotient
2^s / 10^k with s chosen to give 64 bits. Run once; the output is pasted into the table.
"""

from fractions import Fraction

EXPONENTS = list(range(1, 8)) + list(range(8, 57, 8)) + list(range(64, 321, 64))


def nearest64(value: Fraction):
    """(significand, exponent) with 2^63 <= significand < 2^64, nearest to value."""
    exponent = value.numerator.bit_length() - value.denominator.bit_length() - 64
    while True:
        scaled = value / Fraction(2) ** exponent
        if scaled >= 2**64:
            exponent += 1
        elif scaled < 2**63:
            exponent -= 1
        else:
            break
    whole, rest = divmod(scaled.numerator, scaled.denominator)
    twice = 2 * rest
    if twice > scaled.denominator or (twice == scaled.denominator and whole & 1):
        whole += 1
    if whole == 2**64:
        whole, exponent = 2**63, exponent + 1
    return whole, exponent


for sign in (1, -1):
    for k in EXPONENTS:
        significand, exponent = nearest64(Fraction(10) ** (sign * k))
        print(f"    PowerEntry{{{sign * k}, 0x{significand:016X}u, {exponent}}},")
