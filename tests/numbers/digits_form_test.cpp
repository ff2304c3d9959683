// toDigits, countDigits and roundDigits: the digit form of singles and counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

#include "services/numbers/bit_patterns.h"
#include "services/numbers/digits.h"
#include "support/random.h"

namespace sg {
namespace {

std::string describe(const DigitForm& form) {
  return (form.negative ? "-" : "+") + std::string(form.digitText()) + " E" +
         std::to_string(form.exponent);
}

DigitForm makeForm(std::string_view digits, int exponent, bool negative = false) {
  DigitForm form;
  form.negative = negative;
  form.count = static_cast<int>(digits.size());
  for (std::size_t i = 0; i < digits.size(); ++i) form.digits[i] = digits[i];
  form.exponent = exponent;
  return form;
}

struct DigitsCase {
  float value;
  const char* expected;  // as describe() prints it
};

TEST(ToDigits, ExactDigitsOfSingles) {
  const DigitsCase cases[] = {
      {3.0f, "+3 E1"},
      {10.0f, "+1 E2"},
      {0.5f, "+5 E0"},
      {-2.5f, "-25 E1"},
      {0.0f, "+0 E1"},
      {-0.0f, "+0 E1"},  // a zero of either sign is not negative
      {12345.677734375f, "+12345677734375 E5"},
      {1.23456f, "+1234560012817383 E1"},  // 1.2345600128173828125
      {0.1f, "+1000000014901161 E0"},      // 0.100000001490116119384765625
      {0.0005f, "+5000000237487257 E-3"},
      {0.01f, "+9999999776482582 E-2"},
      {16777216.0f, "+16777216 E8"},
      {1e20f, "+1000000020040877 E21"},  // 100000002004087734272
      // The largest single, 340282346638528859811704183484516925440: the 17th digit 5
      // rounds the 16th up.
      {std::numeric_limits<float>::max(), "+3402823466385289 E39"},
      // 2^-126, the smallest normal: 1.1754943508222875079687365372222456778186655567720875e-38
      {std::numeric_limits<float>::min(), "+1175494350822288 E-37"},
      // 2^-149, the smallest subnormal: 1.40129846432481707092372958328991613128e-45
      {std::numeric_limits<float>::denorm_min(), "+1401298464324817 E-44"},
  };
  for (const DigitsCase& c : cases) {
    EXPECT_EQ(describe(toDigits(c.value)), c.expected)
        << "bits 0x" << std::hex << reinterpretBits<std::uint32_t>(c.value);
  }
}

TEST(ToDigits, NonFiniteGivesZeroForm) {
  EXPECT_EQ(describe(toDigits(std::numeric_limits<float>::infinity())), "+0 E1");
  EXPECT_EQ(describe(toDigits(-std::numeric_limits<float>::infinity())), "+0 E1");
  EXPECT_EQ(describe(toDigits(std::numeric_limits<float>::quiet_NaN())), "+0 E1");
}

// The first `significant` digits of the C library's correctly rounded conversion.
DigitForm libraryForm(float value, int significant) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*e", significant - 1, static_cast<double>(value));
  const std::string s = text;  // [-]d.ddd...e[+-]xx
  const bool negative = s[0] == '-';
  const std::size_t first = negative ? 1 : 0;
  std::string digits =
      s.substr(first, 1) + s.substr(first + 2, static_cast<std::size_t>(significant - 1));
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  return makeForm(digits, std::stoi(s.substr(s.find('e') + 1)) + 1, negative);
}

// Whether the exact expansion of `value` ends with a 5 in the 17th significant place: a
// tie, which the C library rounds to even.
bool seventeenthDigitIsExactHalf(float value) {
  char text[256];
  std::snprintf(text, sizeof text, "%.160e", static_cast<double>(std::fabs(value)));
  const std::string s = text;
  const std::string fraction = s.substr(2, s.find('e') - 2);  // digits 2 onwards
  return fraction[15] == '5' && fraction.find_first_not_of('0', 16) == std::string::npos;
}

TEST(ToDigits, AgreesWithTheLibraryOnPseudoRandomSingles) {
  test::Random random{12345};
  for (int i = 0; i < 200000; ++i) {
    const std::uint32_t bits = random.next32();
    const float value = reinterpretBits<float>(bits);
    if (!std::isfinite(value) || value == 0.0f) continue;
    // An exact half goes up in magnitude: the 17 exact digits rounded half up.
    const DigitForm expected = seventeenthDigitIsExactHalf(value)
                                   ? roundDigits(libraryForm(value, 17), 16)
                                   : libraryForm(value, 16);
    ASSERT_EQ(describe(toDigits(value)), describe(expected)) << "bits 0x" << std::hex << bits;
  }
}

TEST(CountDigits, ExactDigitsOfCounts) {
  EXPECT_EQ(describe(countDigits(0)), "+0 E1");
  EXPECT_EQ(describe(countDigits(7)), "+7 E1");
  EXPECT_EQ(describe(countDigits(1000)), "+1 E4");
  EXPECT_EQ(describe(countDigits(16777217)), "+16777217 E8");  // no single holds it
  EXPECT_EQ(describe(countDigits(std::numeric_limits<std::uint64_t>::max())),
            "+18446744073709551615 E20");
}

struct RoundCase {
  const char* digits;
  int exponent;
  int k;
  const char* expected;
};

TEST(RoundDigits, HalfUpWithCarryThroughNines) {
  const RoundCase cases[] = {
      {"12345", 5, 5, "+12345 E5"},  // k >= n: unchanged
      {"12345", 5, 9, "+12345 E5"},
      {"12345", 5, 3, "+123 E5"},  // 4 drops
      {"12355", 5, 3, "+124 E5"},  // 5 raises
      {"12351", 5, 3, "+124 E5"},
      {"1295", 4, 3, "+13 E4"},  // a 9 becomes a dropped trailing zero
      {"1995", 4, 3, "+2 E4"},
      {"9995", 1, 3, "+1 E2"},  // every kept digit 9: 1 and E grows
      {"96", 0, 1, "+1 E1"},
      {"1204", 3, 3, "+12 E3"},   // trailing zeros removed
      {"5", -3, 0, "+1 E-2"},     // k = 0: one unit of the next place up
      {"4999", -3, 0, "+0 E-3"},  // k = 0 below 5: gone
      {"18446744073709551615", 20, 19, "+1844674407370955162 E20"},
  };
  for (const RoundCase& c : cases) {
    EXPECT_EQ(describe(roundDigits(makeForm(c.digits, c.exponent), c.k)), c.expected)
        << c.digits << " E" << c.exponent << " to " << c.k;
  }
}

TEST(RoundDigits, SignPlaysNoPart) {
  EXPECT_EQ(describe(roundDigits(makeForm("25", 1, true), 1)), "-3 E1");
  EXPECT_EQ(describe(roundDigits(makeForm("24", 1, true), 1)), "-2 E1");
}

}  // namespace
}  // namespace sg
