// numberText: seven significant digits, plain or exponential, with a sign position.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "services/numbers/bit_patterns.h"
#include "services/numbers/digits.h"

namespace sg {
namespace {

struct TextCase {
  float value;
  const char* expected;
};

TEST(NumberText, PlainAndExponentialForms) {
  // Seven places bound the plain form on both sides. 1234567 fits, while 10000000 has eight whole
  // digits and turns exponential although it has one significant digit. Below one, .0000001 fits
  // in seven decimals, while 0.00000015 would need eight.
  const TextCase cases[] = {
      {0.0f, " 0"},
      {-0.0f, " 0"},
      {1.0f, " 1"},
      {7.0f, " 7"},
      {10.0f, " 10"},
      {-3.0f, "-3"},
      {100.0f, " 100"},
      {65535.0f, " 65535"},
      {1234567.0f, " 1234567"},
      {12345678.0f, " 1.234568E+07"},
      {10000000.0f, " 1E+07"},
      {0.5f, " .5"},
      {-0.5f, "-.5"},
      {0.1f, " .1"},
      {0.01f, " .01"},  // 0.009999999776482582: the rounding carries into a new place
      {0.7f, " .7"},    // 0.699999988079071
      {1.1f, " 1.1"},
      {1.0005f, " 1.0005"},  // 1.000499963760376
      {0.0001f, " .0001"},
      {0.0000001f, " .0000001"},
      {0.00000015f, " 1.5E-07"},
      {1e20f, " 1E+20"},
      {-1.5e-20f, "-1.5E-20"},
      {std::numeric_limits<float>::max(), " 3.402823E+38"},
      {std::numeric_limits<float>::infinity(), " INF"},
      {-std::numeric_limits<float>::infinity(), "-INF"},
      {std::numeric_limits<float>::quiet_NaN(), " NAN"},
  };
  for (const TextCase& c : cases) {
    // The bits name the failing single exactly, which the expected text cannot: 0.0 and -0.0 share
    // " 0".
    EXPECT_EQ(numberText(c.value), c.expected)
        << "bits 0x" << std::hex << reinterpretBits<std::uint32_t>(c.value);
  }
}

TEST(NumberText, SlotNumbersOfTextureNames) {
  // '0' + n is a digit character only up to 9, so 10 is checked apart below. The leading blank is
  // the sign position of a number that is not negative.
  for (int n = 0; n <= 9; ++n) {
    EXPECT_EQ(numberText(static_cast<float>(n)), std::string(" ") + static_cast<char>('0' + n));
  }
  EXPECT_EQ(numberText(10.0f), " 10");
}

}  // namespace
}  // namespace sg
