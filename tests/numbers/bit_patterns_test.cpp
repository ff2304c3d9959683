// The fields of a single's and a double's bit pattern, and toFixedDigits, the rounding of
// a single to a field's decimals straight from those fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "services/numbers/bit_patterns.h"
#include "services/numbers/digits.h"

namespace sg {
namespace {

TEST(BitPatterns, SingleFieldsOfTypicalAndEdgeValues) {
  const struct {
    float value;
    std::uint32_t bits;
    bool negative;
    std::uint32_t significand;
    int exponent;  // value = ± significand × 2^exponent
  } cases[] = {
      {1.5F, 0x3FC0'0000u, false, 0xC0'0000u, -23},
      {-2.0F, 0xC000'0000u, true, 0x80'0000u, -22},
      {0.01F, 0x3C23'D70Au, false, 0xA3'D70Au, -30},
      {std::numeric_limits<float>::max(), 0x7F7F'FFFFu, false, 0xFF'FFFFu, 104},
      {std::numeric_limits<float>::min(), 0x0080'0000u, false, 0x80'0000u, -149},
      // Subnormals have no hidden bit and the smallest normal's exponent.
      {std::numeric_limits<float>::denorm_min(), 0x0000'0001u, false, 1u, -149},
      {-0.0F, 0x8000'0000u, true, 0u, -149},
  };
  for (const auto& c : cases) {
    const Single single(c.value);
    EXPECT_EQ(single.bits, c.bits) << c.value;
    EXPECT_EQ(single.negative(), c.negative) << c.value;
    EXPECT_EQ(single.significand(), c.significand) << c.value;
    EXPECT_EQ(single.exponent(), c.exponent) << c.value;
    EXPECT_TRUE(single.isFinite());
    // The value is what its fields say, and packing the fields gives it back.
    EXPECT_EQ(std::ldexp(static_cast<double>(single.significand()), single.exponent()),
              std::fabs(static_cast<double>(c.value)));
    EXPECT_EQ(Single::fromParts(c.negative, single.magnitude()).bits, c.bits);
  }
  EXPECT_FALSE(Single(std::numeric_limits<float>::infinity()).isFinite());
  EXPECT_FALSE(Single(std::numeric_limits<float>::quiet_NaN()).isFinite());
  EXPECT_TRUE(Single(-0.0F).isZero());
  EXPECT_FALSE(Single(std::numeric_limits<float>::denorm_min()).isZero());
}

TEST(BitPatterns, DoubleFieldsAndPacking) {
  const Double value(-0.1);
  EXPECT_EQ(value.bits, 0xBFB9'9999'9999'999Au);
  EXPECT_TRUE(value.negative());
  EXPECT_EQ(value.significand(), 0x19'9999'9999'999Au);
  EXPECT_EQ(value.exponent(), -56);
  EXPECT_EQ(Double::fromParts(false, value.magnitude()).value(), 0.1);
  EXPECT_EQ(Double::fromParts(true, Double::kInfinity).value(),
            -std::numeric_limits<double>::infinity());
}

// What a field shows of `value` with `decimals` decimals, by the digit form: the digits
// rounded to the field's last place, as a whole number of its units.
std::uint64_t unitsOfDigitForm(float value, int decimals) {
  const DigitForm form = toDigits(value);
  const int reaching = form.exponent + decimals;
  if (reaching < 0) return 0;
  const DigitForm rounded = roundDigits(form, reaching);
  if (rounded.count == 1 && rounded.digits[0] == '0') return 0;
  std::uint64_t units = 0;
  for (const char digit : rounded.digitText())
    units = units * 10 + static_cast<unsigned>(digit - '0');
  for (int i = rounded.count; i < rounded.exponent + decimals; ++i) units *= 10;
  return units;
}

TEST(FixedDigits, WorkedValues) {
  const struct {
    float value;
    int decimals;
    bool served;
    std::uint64_t units;
    bool negative;
  } cases[] = {
      {1.5F, 3, true, 1500, false},
      {-0.0005F, 3, true, 1, true},           // -0.0005000000237487257: just above the half
      {-0.0003F, 3, true, 0, true},           // rounds to zero and keeps its sign
      {2.5F, 0, true, 3, false},              // an exact half goes up in magnitude
      {99999.99F, 3, true, 99999992, false},  // 99999.9921875
      {1.0005F, 3, true, 1000, false},        // 1.000499963760376
      {0.0F, 4, true, 0, false},
      {-0.0F, 4, true, 0, false},     // a zero shows no sign
      {0x1p-37F, 6, true, 0, false},  // the smallest magnitude served
      {0x1.fffffep-38F, 6, false, 0, false},
      {99999.99F, 2, true, 9999999, false},
      {100000.0F, 0, false, 0, false},  // from 100000 on, the digit form
      {1.5F, 7, false, 0, false},       // more decimals than served
      {0.0F, 7, false, 0, false},
      {std::numeric_limits<float>::infinity(), 3, false, 0, false},
      {std::numeric_limits<float>::quiet_NaN(), 3, false, 0, false},
  };
  for (const auto& c : cases) {
    FixedDigits fixed;
    const bool served = toFixedDigits(c.value, fixedScale(c.decimals), fixed);
    EXPECT_EQ(served, c.served) << c.value << " with " << c.decimals;
    if (!served || !c.served) continue;
    EXPECT_EQ(fixed.units, c.units) << c.value << " with " << c.decimals;
    EXPECT_EQ(fixed.negative, c.negative) << c.value << " with " << c.decimals;
  }
}

TEST(FixedDigits, ConsecutiveSinglesNearHalvesAndLimitsAgreeWithTheDigitForm) {
  // Around halves of the last place of each count of decimals, and around both ends of the
  // range served; every count of decimals from 0 to 6 on each value.
  for (const float centre :
       {0x1p-37F, 0.0005F, 0.5F, 1.0005F, 2.5F, 99.9995F, 9999.9995F, 99999.5F, 12.34565F}) {
    float value = centre;
    for (int step = 0; step < 1000; ++step) value = std::nextafter(value, 0.0F);
    for (int step = 0; step < 2000; ++step, value = std::nextafter(value, 1e30F)) {
      for (int decimals = 0; decimals <= kMaxFixedDecimals; ++decimals) {
        FixedDigits fixed;
        if (!toFixedDigits(value, fixedScale(decimals), fixed)) continue;
        ASSERT_EQ(fixed.units, unitsOfDigitForm(value, decimals))
            << std::hexfloat << value << " with " << decimals;
      }
    }
  }
}

}  // namespace
}  // namespace sg
