// Extended: the working value of all arithmetic, with a 64-bit significand.
//
// A working value is sign × significand × 2^exponent with the significand's top bit set
// (or a significand of 0 for zero), the same precision as an x87 80-bit register but
// computed here with integers only, so every result is the same bits on every CPU,
// compiler and set of flags. Each operation rounds exactly once, to nearest, ties to even.
//
// The exponent is a plain int: the reader's and the converter's values (at most about
// 10^±360) stay far inside the 15-bit exponent range of the x87 format, so no operation
// here checks that range.
//
// Examples:  fromInteger(3)              == {false, -62, 0xC000000000000000}
//            toDouble(fromDouble(x))     == x for every finite double
//            multiply(fromDouble(0.1), fromFloat(10.0f)) rounds once to 64 bits
#pragma once

#include <bit>
#include <cstdint>

#include "services/numbers/bit_patterns.h"

namespace sg {

struct Extended {
  static constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << 63;

  bool negative = false;
  int exponent = 0;               // value = significand × 2^exponent
  std::uint64_t significand = 0;  // kHiddenBit set, or 0 for zero

  constexpr bool isZero() const { return significand == 0; }
};

// Exact: |value| < 2^64 always fits.
constexpr Extended fromInteger(std::uint64_t value, bool negative = false) {
  if (value == 0) return Extended{negative, 0, 0};
  const int shift = std::countl_zero(value);
  return Extended{negative, -shift, value << shift};
}

// Exact widening. A double or single that is not finite is RunError 6 (the invalid
// operation of the arithmetic unit; no such value arises in the converter).
Extended fromDouble(double value);
Extended fromFloat(float value);

// The exact product rounded to a 64-bit significand, to nearest, ties to even.
//
// The product of two significands in [2^63, 2^64) lies in [2^126, 2^128): its top bit is
// bit 127 or bit 126, and the 64 bits from there down are kept. The dropped bits are
// compared with half a unit of the last kept bit; halfway cases go to the even significand.
// Rounding 2^64 − 1 up carries to 2^64, which is renormalised to 2^63 with the exponent
// one higher. (Defined here so that the reader's inner products are inlined.)
constexpr Extended multiply(const Extended& first, const Extended& second) {
  const bool negative = first.negative != second.negative;
  if (first.isZero() || second.isZero()) return Extended{negative, 0, 0};

  const unsigned __int128 product =
      static_cast<unsigned __int128>(first.significand) * second.significand;
  const int shift = (product >> 127) != 0 ? 64 : 63;
  auto kept = static_cast<std::uint64_t>(product >> shift);
  const unsigned __int128 dropped = product & ((static_cast<unsigned __int128>(1) << shift) - 1);
  const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
  int exponent = first.exponent + second.exponent + shift;
  if (dropped > half || (dropped == half && (kept & 1) != 0)) {
    ++kept;
    if (kept == 0) {  // carried out of 64 bits
      kept = Extended::kHiddenBit;
      ++exponent;
    }
  }
  return Extended{negative, exponent, kept};
}

// Magnitude comparison: -1, 0 or +1 as |first| is less than, equal to or greater than
// |second|.
constexpr int compareMagnitude(const Extended& first, const Extended& second) {
  if (first.isZero() || second.isZero()) {
    return (first.isZero() ? 0 : 1) - (second.isZero() ? 0 : 1);
  }
  if (first.exponent != second.exponent) return first.exponent < second.exponent ? -1 : 1;
  if (first.significand != second.significand)
    return first.significand < second.significand ? -1 : 1;
  return 0;
}

// Rounded to nearest, ties to even, with subnormal results when too small for the normal
// range and zero below half the smallest subnormal. A magnitude that rounds beyond the
// largest finite value gives infinity; callers that must not overflow check for it (or
// check their operand first).
double toDouble(const Extended& value);
float toSingle(const Extended& value);

}  // namespace sg
