// The field reader's shortcut forms a product of two doubles and converts it to float,
// and relies on the machine doing both as IEEE 754 says, rounded to nearest, ties to even,
// with no excess precision (its header's static_asserts check what the compiler claims).
// This probe checks the machine: the operands are volatile, so the operations run at run
// time and not in the compiler.
#include <gtest/gtest.h>

#include <cfenv>

namespace {

TEST(HardwareRounding, ProductThenConversionRoundTwiceToNearestEven) {
  EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  // a × b = 1 + 2^-24 + 2^-60 − 2^-72 exactly. As a double that is 1 + 2^-24 (the rest is
  // below half a unit of its last place, 2^-53), the point halfway between the floats 1 and
  // 1 + 2^-23, which goes to the even one, 1. A product kept with a 64-bit significand (the
  // x87's excess precision) would keep the 2^-60 and convert to 1 + 2^-23 instead.
  volatile double a = 0x1.000000fffp+0;  // 1 + 2^-24 − 2^-36
  volatile double b = 0x1.000000001p+0;  // 1 + 2^-36
  const double product = a * b;
  EXPECT_EQ(product, 0x1.000001p+0);
  EXPECT_EQ(static_cast<float>(product), 1.0F);
  // Ties to even upwards too: 1 + 3 × 2^-24 lies halfway between 1 + 2^-23 and 1 + 2^-22.
  volatile double tie = 0x1.000003p+0;
  EXPECT_EQ(static_cast<float>(tie), 0x1.000004p+0F);
}

}  // namespace
