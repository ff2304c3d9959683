#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "services/numbers/numeric.h"
#include "support/numeric.h"

namespace sg {
namespace {

using testing::describe;
using testing::sameBits;

TEST(NumericStore, RoundsToSingleAndFailsBeyondItsRange) {
  struct Case {
    double value;
    float expected;
  };
  const Case cases[] = {
      {0.0, 0.0f},
      {-0.0, -0.0f},
      {0.1, 0.1f},
      {-1234.56, -1234.56f},
      {1.0 + 0x1p-24, 1.0f},               // halfway: ties to even
      {1.0 + 0x1.8p-23, 1.0f + 0x1p-22f},  // halfway, odd: up
      {static_cast<double>(FLT_MAX), FLT_MAX},
      {0x1.ffffffp127 - 0x1p75, FLT_MAX},  // just below the halfway point to 2^128
      {1e-40, 1e-40f},                     // subnormal single
      {1e-50, 0.0f},
      {-1e-50, -0.0f},
  };
  for (const Case& c : cases) {
    const float got = storeSingle(c.value);
    EXPECT_TRUE(sameBits(got, c.expected)) << describe(c.value) << "\n  got      " << describe(got)
                                           << "\n  expected " << describe(c.expected);
  }
  for (double tooLarge : {0x1.ffffffp127, 1e39, -3.5e38, DBL_MAX}) {
    EXPECT_EQ(raisedBy([&] { storeSingle(tooLarge); }), ErrorCode::Overflow) << describe(tooLarge);
  }
}

TEST(NumericScale, RoundsTheProductTwice) {
  // 0.01f = 0x1.47ae14p-7 exactly. 1 × 0.01f is exact; 3.5e40 × 0.01f ≈ 3.5e38 > FLT_MAX.
  EXPECT_EQ(scaleToSingle(1.0, 0.01f), 0.01f);
  EXPECT_EQ(scaleToSingle(250.0, 10.0f), 2500.0f);
  EXPECT_TRUE(sameBits(scaleToSingle(-0.0, 0.01f), -0.0f));
  EXPECT_EQ(scaleToSingle(1e-50, 0.01f), 0.0f);
  EXPECT_EQ(raisedBy([] { scaleToSingle(3.5e40, 0.01f); }), ErrorCode::Overflow);
  EXPECT_EQ(raisedBy([] { scaleToSingle(-3.5e40, 0.01f); }), ErrorCode::Overflow);
  EXPECT_EQ(scaleToSingle(3.0e40, 0.01f), static_cast<float>(3.0e40 * static_cast<double>(0.01f)));

  // The exact product of these two lies 1.9e-20 above a halfway point between two singles,
  // less than half a unit of a 64-bit significand: rounded to 64 bits it becomes the tie
  // itself, which goes to the even single below. Rounded once it would be the one above,
  // 0x1.b5d9cep+0.
  EXPECT_EQ(scaleToSingle(0x1.803ecc3ac442bp+0, 0x1.23b6d4p+0f), 0x1.b5d9ccp+0f);
}

TEST(NumericCompare, ExactWithSignedZerosEqual) {
  struct Case {
    float first, second;
    Ordering expected;
  };
  const Case cases[] = {
      {0.0f, -0.0f, Ordering::Equal},
      {1.0f, 1.0f, Ordering::Equal},
      {1.0f, std::nextafter(1.0f, 2.0f), Ordering::Less},
      {-1.0f, -2.0f, Ordering::Greater},
      {0x1p-149f, 0.0f, Ordering::Greater},
      {-FLT_MAX, FLT_MAX, Ordering::Less},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareNumbers(c.first, c.second), c.expected)
        << describe(c.first) << " vs " << describe(c.second);
  }
  EXPECT_EQ(raisedBy([] { compareNumbers(std::numeric_limits<float>::quiet_NaN(), 1.0f); }),
            ErrorCode::Overflow);
}

}  // namespace
}  // namespace sg
