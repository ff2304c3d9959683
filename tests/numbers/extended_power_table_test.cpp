/*
 * Checks the table of powers of ten against exact integer arithmetic, so that no floating-point
 * rounding takes part in the verdict. Each entry and the power it stands for are scaled to whole
 * numbers, and their distance is compared with half a unit of the entry's last place. A second
 * test feeds that check slightly wrong entries to show that it can fail, and a third confirms that
 * powerOfTen finds the right entry for a sign, level and digit.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "services/numbers/power_table.h"
#include "support/numeric.h"

namespace sg {
namespace {

// Just enough exact unsigned arithmetic to check a table entry: little-endian 32-bit limbs.
struct BigInteger {
  std::vector<std::uint32_t> limbs;

  explicit BigInteger(std::uint64_t value) {
    limbs = {static_cast<std::uint32_t>(value), static_cast<std::uint32_t>(value >> 32)};
    trim();
  }
  // Without high zero limbs, compare can rank two numbers by their limb counts first; zero has no
  // limbs at all.
  void trim() {
    while (!limbs.empty() && limbs.back() == 0) limbs.pop_back();
  }
  BigInteger& multiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs) {
      // A limb times the factor plus a carry below 2^32 stays under 2^64, so the product cannot
      // overflow.
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs.push_back(static_cast<std::uint32_t>(carry));
    return *this;
  }
  BigInteger& timesPowerOfTen(int k) {
    for (int i = 0; i < k; ++i) multiplyBy(10);
    return *this;
  }
  BigInteger& timesPowerOfTwo(int k) {
    for (int i = 0; i < k; ++i) multiplyBy(2);
    return *this;
  }
};

int compare(const BigInteger& a, const BigInteger& b) {
  if (a.limbs.size() != b.limbs.size()) return a.limbs.size() < b.limbs.size() ? -1 : 1;
  for (std::size_t i = a.limbs.size(); i-- > 0;) {
    if (a.limbs[i] != b.limbs[i]) return a.limbs[i] < b.limbs[i] ? -1 : 1;
  }
  return 0;
}

// |a − b|.
BigInteger distance(const BigInteger& a, const BigInteger& b) {
  const bool aLarger = compare(a, b) >= 0;
  const BigInteger& big = aLarger ? a : b;
  const BigInteger& small = aLarger ? b : a;
  BigInteger result = big;
  std::int64_t borrow = 0;
  for (std::size_t i = 0; i < result.limbs.size(); ++i) {
    std::int64_t d =
        std::int64_t{big.limbs[i]} - (i < small.limbs.size() ? small.limbs[i] : 0) - borrow;
    // A negative difference takes 2^32 from the next limb: 0 - 1 gives -1, stored as 0xFFFFFFFF
    // with a borrow of 1. Since big is not below small, no borrow is left at the end.
    borrow = d < 0 ? 1 : 0;
    result.limbs[i] = static_cast<std::uint32_t>(d + (borrow << 32));
  }
  result.trim();
  return result;
}

// True when significand × 2^e lies within less than half a unit (2^(e−1)) of 10^k; with a
// significand in [2^63, 2^64) other than 2^63 (where the spacing below is finer), that
// makes it the nearest number with a 64-bit significand. Both sides are scaled by
// 2^a · 10^b to be integers.
bool isNearestToPowerOfTen(const PowerEntry& entry) {
  const int e = entry.binaryExponent;
  const int k = entry.decimalExponent;
  // The extra 1 keeps e + a - 1 from going negative, so half a unit is whole too. For 10^-1, e =
  // -67 gives a = 68 and b = 1: held is 2^68 + 4, exact 2^68 and halfUnit 10, and 4 < 10 passes.
  // One significand lower, the distance is 16 and fails.
  const int a = std::max(0, -e) + 1;
  const int b = std::max(0, -k);
  BigInteger held(entry.significand);
  held.timesPowerOfTwo(e + a).timesPowerOfTen(b);
  BigInteger exact(1);
  exact.timesPowerOfTen(k + b).timesPowerOfTwo(a);
  BigInteger halfUnit(1);
  halfUnit.timesPowerOfTwo(e + a - 1).timesPowerOfTen(b);
  return compare(distance(held, exact), halfUnit) < 0;
}

TEST(ExtendedPowerTable, EveryEntryIsTheNearest64BitValue) {
  for (const PowerEntry& entry : kPowersOfTen) {
    EXPECT_GT(entry.significand, Extended::kHiddenBit) << "10^" << entry.decimalExponent;
    EXPECT_TRUE(isNearestToPowerOfTen(entry))
        << "10^" << entry.decimalExponent << ": 0x" << std::hex << entry.significand << std::dec
        << " * 2^" << entry.binaryExponent;
  }
}

TEST(ExtendedPowerTable, TheCheckRejectsAnEntryOneUnitOff) {
  // The fixed indexes 19 and 18 rely on the table's order; if it changes, the exponents -1 and 320
  // written out below no longer match.
  const PowerEntry tenth = kPowersOfTen[19];  // 10^-1 = 0xCCCCCCCCCCCCCCCD × 2^-67
  EXPECT_TRUE(isNearestToPowerOfTen(tenth));
  EXPECT_FALSE(isNearestToPowerOfTen({-1, tenth.significand - 1, tenth.binaryExponent}));
  EXPECT_FALSE(isNearestToPowerOfTen({-1, tenth.significand, tenth.binaryExponent + 1}));
  const PowerEntry big = kPowersOfTen[18];  // 10^320
  EXPECT_FALSE(isNearestToPowerOfTen({320, big.significand + 1, big.binaryExponent}));
}

TEST(ExtendedPowerTable, LevelsAndDigitsAddressTheirPowers) {
  const int steps[kPowerLevels] = {1, 8, 64};
  for (bool positive : {true, false}) {
    for (int level = 0; level < kPowerLevels; ++level) {
      for (int digit = 1; digit <= kPowerDigitsPerLevel[level]; ++digit) {
        // Level 1 with digit 3 stands for 10^24, or 10^-24 when positive is false.
        const int k = (positive ? 1 : -1) * digit * steps[level];
        const auto entry =
            std::find_if(kPowersOfTen.begin(), kPowersOfTen.end(),
                         [&](const PowerEntry& p) { return p.decimalExponent == k; });
        // Must stop the test here, because entry is dereferenced below.
        ASSERT_NE(entry, kPowersOfTen.end()) << "no entry for 10^" << k;
        const Extended got = powerOfTen(positive, level, digit);
        EXPECT_FALSE(got.negative);
        EXPECT_EQ(got.significand, entry->significand) << "10^" << k;
        EXPECT_EQ(got.exponent, entry->binaryExponent) << "10^" << k;
      }
    }
  }
}

}  // namespace
}  // namespace sg
