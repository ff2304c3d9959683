#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "services/numbers/extended.h"
#include "support/numeric.h"

namespace sg {
namespace {

using test::Random;
using testing::describe;
using testing::sameBits;

constexpr std::uint64_t kTop = Extended::kHiddenBit;

bool sameValue(const Extended& a, const Extended& b) {
  return a.negative == b.negative && a.exponent == b.exponent && a.significand == b.significand;
}

TEST(ExtendedMultiply, RoundsOnceToNearestEven) {
  struct Case {
    Extended first, second, expected;
  };
  const Case cases[] = {
      // 3 × 5 = 15, exact.
      {fromInteger(3), fromInteger(5), fromInteger(15)},
      // (2^63 + 1)^2 = 2^126 + 2^64 + 1: the 1 below the kept bits rounds down.
      {{false, 0, kTop + 1}, {false, 0, kTop + 1}, {false, 63, kTop + 2}},
      // (2^63 + 2^31)^2 = 2^126 + 2^95 + 2^62: exactly half a unit (2^62 of 2^63), kept
      // significand 2^63 + 2^32 is even: stays.
      {{false, 0, kTop + (1u << 31)},
       {false, 0, kTop + (1u << 31)},
       {false, 63, kTop + (std::uint64_t{1} << 32)}},
      // (2^63 + 1)(2^63 + 2^62 + ... ) ties with an odd kept significand round up:
      // (2^63 + 1) × 3·2^62 = 3·2^125 + 3·2^62; top bit 126, unit 2^63, dropped 3·2^62 =
      // 1.5 units → rounds up to kept + 2.
      {{false, 0, kTop + 1}, {false, 0, 3 * (kTop >> 1)}, {false, 63, 3 * (kTop >> 1) + 2}},
      // (2^64 − 1)^2 = 2^128 − 2^65 + 1: kept 2^64 − 2, dropped 1 → down.
      {{false, 0, ~std::uint64_t{0}},
       {false, 0, ~std::uint64_t{0}},
       {false, 64, ~std::uint64_t{0} - 1}},
      // (2^63 + 977) × 0xFFFFFFFFFFFFF85E = 2^127 − 0x1D2142: all 64 kept bits are ones
      // and the dropped ones exceed half a unit, so rounding carries to 2^64.
      {{false, 0, 0x80000000000003D1u}, {false, 0, 0xFFFFFFFFFFFFF85Eu}, {false, 64, kTop}},
      // Signs multiply; a zero operand gives a signed zero.
      {fromInteger(3, true), fromInteger(5), fromInteger(15, true)},
      {fromInteger(3, true), fromInteger(5, true), fromInteger(15)},
      {fromInteger(0, true), fromInteger(5), fromInteger(0, true)},
  };
  for (const Case& c : cases) {
    const Extended got = multiply(c.first, c.second);
    EXPECT_TRUE(sameValue(got, c.expected))
        << describe(c.first) << " × " << describe(c.second) << "\n  got      " << describe(got)
        << "\n  expected " << describe(c.expected);
  }
}

TEST(ExtendedConversion, WideningIsExactAndRoundTrips) {
  const double doubles[] = {
      0.0, -0.0, 1.0, -2.5, 0.1, DBL_MAX, DBL_MIN, 0x1p-1074, 0x1.fffffffffffffp-1023};
  for (double d : doubles) {
    EXPECT_TRUE(sameBits(toDouble(fromDouble(d)), d)) << describe(d);
  }
  const float floats[] = {0.0f, -0.0f, 1.0f, 0.01f, FLT_MAX, FLT_MIN, 0x1p-149f, 0x1.fffffep-127f};
  for (float f : floats) {
    EXPECT_TRUE(sameBits(toSingle(fromFloat(f)), f)) << describe(f);
  }
  EXPECT_TRUE(sameValue(fromDouble(0x1p-1074), {false, -1137, kTop}));
  EXPECT_TRUE(sameValue(fromFloat(-0.75f), {true, -64, 3 * (kTop >> 1)}));
}

TEST(ExtendedConversion, NonFiniteOperandsAreOverflow) {
  EXPECT_EQ(raisedBy([] { fromDouble(std::numeric_limits<double>::infinity()); }),
            ErrorCode::Overflow);
  EXPECT_EQ(raisedBy([] { fromDouble(std::numeric_limits<double>::quiet_NaN()); }),
            ErrorCode::Overflow);
  EXPECT_EQ(raisedBy([] { fromFloat(-std::numeric_limits<float>::infinity()); }),
            ErrorCode::Overflow);
}

TEST(ExtendedConversion, RoundingToDoubleAndSingle) {
  struct Case {
    Extended value;
    double asDouble;
    float asSingle;
  };
  const Case cases[] = {
      // 1 + 2^-53 is halfway between 1 and the next double: ties to even 1.
      {{false, -63, kTop + (1u << 10)}, 1.0, 1.0f},
      // 1 + 3·2^-53: halfway, odd kept → up to 1 + 2^-51.
      {{false, -63, kTop + (3u << 10)}, 1.0 + 0x1p-51, 1.0f},
      // 1 + 2^-24 + 2^-63 : just above half a single unit → up.
      {{false, -63, kTop + (std::uint64_t{1} << 39) + 1}, 1.0 + 0x1p-24, 1.0f + 0x1p-23f},
      // 2^64 − 1 rounds up to 2^64 in both formats (carry into the exponent).
      {{false, 0, ~std::uint64_t{0}}, 0x1p64, 0x1p64f},
      // Subnormals: 3·2^-1076 = 0.75 of the smallest double → 2^-1074; 2^-1075 (a tie
      // with 0) → 0; just above 2^-1075 → 2^-1074; below → 0.
      {{false, -1138, 3 * (kTop >> 1)}, 0x1p-1074, 0.0f},
      {{false, -1138, kTop}, 0.0, 0.0f},
      {{false, -1138, kTop + 1}, 0x1p-1074, 0.0f},
      {{false, -1139, ~std::uint64_t{0}}, 0.0, 0.0f},
      // 1.5 × 2^-1074 ties to even 2·2^-1074.
      {{false, -1137, 3 * (kTop >> 1)}, 0x1p-1073, 0.0f},
      // The largest subnormal plus a bit more than half a unit becomes the smallest normal.
      {{false, -1086, ~std::uint64_t{0}}, DBL_MIN, 0.0f},
      {{false, -190, ~std::uint64_t{0}}, 0x1p-126, FLT_MIN},
      // Single subnormal: 2^-149 exactly; and below half of it.
      {{false, -212, kTop}, 0x1p-149, 0x1p-149f},
      {{false, -214, kTop}, 0x1p-151, 0.0f},
      // Beyond the ranges: infinity, with the sign.
      {{true, 961, kTop}, -HUGE_VAL, -HUGE_VALF},
      {{false, 960, ~std::uint64_t{0}}, HUGE_VAL, HUGE_VALF},
      {{false, 960, 0xFFFFFFFFFFFFFBFFu}, DBL_MAX, HUGE_VALF},
      {{false, 64, ~std::uint64_t{0}}, 0x1p128, HUGE_VALF},
      {{false, 64, 0xFFFFFF7FFFFFFFFFu}, 0x1.ffffffp127, FLT_MAX},  // just below the single limit
  };
  for (const Case& c : cases) {
    const double d = toDouble(c.value);
    const float f = toSingle(c.value);
    EXPECT_TRUE(sameBits(d, c.asDouble)) << describe(c.value) << "\n  got      " << describe(d)
                                         << "\n  expected " << describe(c.asDouble);
    EXPECT_TRUE(sameBits(f, c.asSingle)) << describe(c.value) << "\n  got      " << describe(f)
                                         << "\n  expected " << describe(c.asSingle);
  }
}

TEST(ExtendedCompare, MagnitudeOrder) {
  EXPECT_EQ(compareMagnitude(fromInteger(0), fromInteger(0, true)), 0);
  EXPECT_EQ(compareMagnitude(fromInteger(0), fromInteger(1)), -1);
  EXPECT_EQ(compareMagnitude(fromInteger(2, true), fromInteger(1)), 1);
  EXPECT_EQ(compareMagnitude(fromInteger(3), fromInteger(2)), 1);
  EXPECT_EQ(compareMagnitude(fromDouble(0.5), fromDouble(0.75)), -1);
  EXPECT_EQ(compareMagnitude(fromDouble(0.1), fromDouble(0.1)), 0);
}

// An independent check of the integer arithmetic: where long double is the x87 80-bit
// format, its products and its conversions round exactly as the working format must.
bool longDoubleIsExtended() { return std::numeric_limits<long double>::digits == 64; }

long double asLongDouble(const Extended& value) {
  const long double magnitude =
      std::ldexp(static_cast<long double>(value.significand), value.exponent);
  return value.negative ? -magnitude : magnitude;
}

// A significand with its top bit and a random number of low zero bits, so that exact
// products, halfway cases and carries all occur among the random operands.
Extended randomExtended(Random& random, int minTop, int maxTop) {
  const int zeros = random.below(64);
  std::uint64_t significand = (random.next() | kTop);
  significand = zeros == 0 ? significand : (significand >> zeros << zeros) | kTop;
  if (random.below(8) == 0) significand = kTop | (significand & 0xFFu);  // near a power of two
  if (random.below(8) == 0) significand = ~std::uint64_t{0} ^ (significand & 0xFFu);
  const int top = minTop + random.below(maxTop - minTop + 1);
  return Extended{random.below(2) == 1, top - 63, significand};
}

TEST(ExtendedCrossCheck, MultiplyMatchesX87Products) {
  if (!longDoubleIsExtended()) GTEST_SKIP() << "long double is not the 80-bit x87 format here";
  Random random{20240601};
  int halfway = 0;
  for (int i = 0; i < 1000000; ++i) {
    const Extended a = randomExtended(random, -600, 600);
    const Extended b = randomExtended(random, -600, 600);
    const Extended product = multiply(a, b);
    volatile long double x = asLongDouble(a);
    volatile long double y = asLongDouble(b);
    const long double expected = x * y;
    const unsigned __int128 exact = static_cast<unsigned __int128>(a.significand) * b.significand;
    const int shift = (exact >> 127) != 0 ? 64 : 63;
    if ((exact & ((static_cast<unsigned __int128>(1) << shift) - 1)) ==
        static_cast<unsigned __int128>(1) << (shift - 1)) {
      ++halfway;
    }
    ASSERT_EQ(asLongDouble(product), expected)
        << describe(a) << " × " << describe(b) << " gave " << describe(product);
    ASSERT_NE(product.significand & kTop, 0u) << describe(product);
  }
  EXPECT_GT(halfway, 100) << "the operands should include halfway products";
}

TEST(ExtendedCrossCheck, RoundingMatchesX87Stores) {
  if (!longDoubleIsExtended()) GTEST_SKIP() << "long double is not the 80-bit x87 format here";
  Random random{19830101};
  for (int i = 0; i < 1000000; ++i) {
    // Exponents across both formats' subnormal, normal and overflow ranges.
    const Extended value =
        i % 2 == 0 ? randomExtended(random, -1140, 1030) : randomExtended(random, -160, 135);
    volatile long double wide = asLongDouble(value);
    const double expectedDouble = static_cast<double>(wide);
    const float expectedSingle = static_cast<float>(wide);
    ASSERT_TRUE(sameBits(toDouble(value), expectedDouble))
        << describe(value) << "\n  got      " << describe(toDouble(value)) << "\n  expected "
        << describe(expectedDouble);
    ASSERT_TRUE(sameBits(toSingle(value), expectedSingle))
        << describe(value) << "\n  got      " << describe(toSingle(value)) << "\n  expected "
        << describe(expectedSingle);
  }
}

}  // namespace
}  // namespace sg
