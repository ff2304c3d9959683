#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <string>

#include "services/numbers/number_reader.h"
#include "support/numeric.h"

namespace sg {
namespace {

using test::Random;
using testing::describe;
using testing::sameBits;

// A decimal number built from parts, so that the expected value can be computed from the
// parts rather than by parsing the text again.
struct DecimalParts {
  bool negative = false;
  std::string digits;  // the mantissa digits without the point
  int point = 0;       // how many of them stand before the point
  int exponent = 0;
  bool withExponent = false;
};

std::string render(const DecimalParts& parts, Random& random) {
  static const char kMarkers[] = {'E', 'e', 'D', 'd'};
  const auto maybeBlank = [&](std::string& s) {
    if (random.below(10) == 0) s += " \t\r\n"[random.below(4)];
  };
  std::string s;
  if (parts.negative)
    s += '-';
  else if (random.below(4) == 0)
    s += '+';
  for (std::size_t i = 0; i < parts.digits.size(); ++i) {
    if (i == static_cast<std::size_t>(parts.point)) s += '.';
    maybeBlank(s);
    s += parts.digits[i];
  }
  if (parts.point == static_cast<int>(parts.digits.size()) && random.below(3) == 0) s += '.';
  if (parts.withExponent) {
    s += kMarkers[random.below(4)];
    maybeBlank(s);
    if (parts.exponent < 0)
      s += '-';
    else if (random.below(2) == 0)
      s += '+';
    s += std::to_string(std::abs(parts.exponent));
  }
  return s;
}

// The same number in the plain form that strtod reads.
std::string plainText(const DecimalParts& parts) {
  std::string s = parts.negative ? "-" : "";
  s += parts.digits.substr(0, static_cast<std::size_t>(parts.point)) + "." +
       parts.digits.substr(static_cast<std::size_t>(parts.point)) + "e" +
       std::to_string(parts.exponent);
  return s;
}

DecimalParts randomParts(Random& random) {
  DecimalParts parts;
  parts.negative = random.below(2) == 1;
  const int leadingZeros = random.below(4) == 0 ? random.below(6) : 0;
  const int count = 1 + random.below(random.below(3) == 0 ? 24 : 8);
  parts.digits.assign(static_cast<std::size_t>(leadingZeros), '0');
  for (int i = 0; i < count; ++i) parts.digits += static_cast<char>('0' + random.below(10));
  parts.point = random.below(static_cast<int>(parts.digits.size()) + 1);
  parts.withExponent = random.below(3) != 0;
  if (parts.withExponent) {
    // Mostly small exponents, often the whole double range and its edges.
    parts.exponent = random.below(2) == 0 ? random.below(41) - 20 : random.below(701) - 350;
  }
  return parts;
}

long double powerOfTenLongDouble(int k) {
  // glibc's strtold rounds correctly: the nearest 64-bit-significand value.
  static std::map<int, long double> cache;
  const auto found = cache.find(k);
  if (found != cache.end()) return found->second;
  const std::string text = "1e" + std::to_string(k);
  return cache[k] = std::strtold(text.c_str(), nullptr);
}

// The same value computed with x87 long double arithmetic: M padded to 18 digits, E, and
// up to three products with the powers 10^(e0), 10^(8·e1), 10^(64·e2).
struct Expected {
  bool overflow;
  double value;
};

Expected expectedValue(const DecimalParts& parts) {
  std::size_t first = parts.digits.find_first_not_of('0');
  if (first == std::string::npos) return {false, 0.0};
  const int firstIndex = static_cast<int>(first);
  const int k = parts.point - firstIndex;  // K, whether the first digit is before the point or not
  std::string significant = parts.digits.substr(first, 18);
  significant.resize(18, '0');
  const long double m = static_cast<long double>(std::stoull(significant));
  int e = k - 18 + (parts.withExponent ? parts.exponent : 0);
  e = std::min(314, std::max(-346, e));
  const int sign = e < 0 ? -1 : 1;
  const int magnitude = e * sign;
  volatile long double r = m;
  if (magnitude % 8 != 0) r = r * powerOfTenLongDouble(sign * (magnitude % 8));
  if (magnitude / 8 % 8 != 0) r = r * powerOfTenLongDouble(sign * (magnitude / 8 % 8) * 8);
  if (magnitude / 64 != 0) r = r * powerOfTenLongDouble(sign * (magnitude / 64) * 64);
  const long double limit = std::ldexp(static_cast<long double>((std::uint64_t{1} << 54) - 1), 970);
  if (r >= limit) return {true, 0.0};
  const double rounded = static_cast<double>(r);
  return {false, parts.negative ? -rounded : rounded};
}

TEST(ReaderCrossCheck, MatchesLongDoubleScalingOnRandomDecimals) {
  if (std::numeric_limits<long double>::digits != 64) {
    GTEST_SKIP() << "long double is not the 80-bit x87 format here";
  }
  Random random{77};
  int overflows = 0;
  int differentFromCorrectRounding = 0;
  for (int i = 0; i < 300000; ++i) {
    const DecimalParts parts = randomParts(random);
    const std::string text = render(parts, random);
    const Expected expected = expectedValue(parts);
    double got = 0;
    const auto error = raisedBy([&] { got = readNumber(text); });
    if (expected.overflow) {
      ++overflows;
      ASSERT_EQ(error, ErrorCode::Overflow) << "\"" << text << "\"";
      continue;
    }
    ASSERT_FALSE(error.has_value()) << "\"" << text << "\" raised " << static_cast<int>(*error);
    ASSERT_TRUE(sameBits(got, expected.value)) << "\"" << text << "\"\n  got      " << describe(got)
                                               << "\n  expected " << describe(expected.value);
    if (got != std::strtod(plainText(parts).c_str(), nullptr)) ++differentFromCorrectRounding;
  }
  EXPECT_GT(overflows, 100);
  // The three roundings leave some results one unit off the correctly rounded double
  // (this counts long mantissas too, whose dropped digits also make a difference).
  EXPECT_GT(differentFromCorrectRounding, 0);
}

}  // namespace
}  // namespace sg
