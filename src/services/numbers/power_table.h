// The powers of ten by which the number reader scales, in the working format.
//
// 38 entries: 10^k and 10^-k for k = 1 … 7 (level 0), 8 … 56 in steps of 8 (level 1) and
// 64 … 320 in steps of 64 (level 2). An exponent |E| ≤ 346 is written in octal digits
// e0 + 8·e1 + 64·e2, and the entry of each nonzero digit is one factor:
//   powerOfTen(true, 0, 3) == 10^3     powerOfTen(false, 2, 5) ≈ 10^-320
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "services/numbers/extended.h"

namespace sg {

// decimalExponent is the k of 10^k; the value held is significand × 2^binaryExponent.
struct PowerEntry {
  int decimalExponent;
  std::uint64_t significand;
  int binaryExponent;
};

constexpr int kPowerLevels = 3;
constexpr int kPowerDigitsPerLevel[kPowerLevels] = {7, 7, 5};

// Positive powers first (level 0, 1, 2 in order of k), then the negative ones likewise.
extern const std::array<PowerEntry, 38> kPowersOfTen;

// The entry of `level` (0 … 2) and `digit` (1 … 7 for levels 0 and 1, 1 … 5 for level 2):
// 10^(digit × 8^level), or its reciprocal when `positive` is false.
inline Extended powerOfTen(bool positive, int level, int digit) {
  constexpr int kLevelStart[kPowerLevels] = {0, 7, 14};
  constexpr int kNegativeHalf = 19;
  const int index = (positive ? 0 : kNegativeHalf) + kLevelStart[level] + digit - 1;
  const PowerEntry& entry = kPowersOfTen[static_cast<std::size_t>(index)];
  return Extended{false, entry.binaryExponent, entry.significand};
}

}  // namespace sg
