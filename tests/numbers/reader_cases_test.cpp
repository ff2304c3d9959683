#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "services/numbers/number_reader.h"
#include "support/numeric.h"

namespace sg {
namespace {

using testing::describe;
using testing::sameBits;

struct ValueCase {
  std::string text;
  double expected;
};

void expectValues(const std::vector<ValueCase>& cases) {
  for (const ValueCase& c : cases) {
    double got = -1;
    const auto error = raisedBy([&] { got = readNumber(c.text); });
    EXPECT_FALSE(error.has_value()) << "\"" << c.text << "\" raised " << static_cast<int>(*error);
    EXPECT_TRUE(sameBits(got, c.expected)) << "\"" << c.text << "\"\n  got      " << describe(got)
                                           << "\n  expected " << describe(c.expected);
  }
}

TEST(ReaderDecimal, GrammarAndValues) {
  expectValues({
      {"", 0.0},
      {"   ", 0.0},
      {"-", 0.0},
      {".", 0.0},
      {"(12", 0.0},
      {"abc", 0.0},
      {"-0", 0.0},  // a zero mantissa is +0 whatever its sign
      {"-0.000E5", 0.0},
      {"E5", 0.0},
      {"6", 6.0},
      {"0.17", 0.17},
      {"-1234.56", -1234.56},
      {"1 2", 12.0},
      {"1\t2\r\n3", 123.0},  // tab, CR and LF inside a number are ignored too
      {"\t\n 7", 7.0},       // leading skip
      {"- 1 . 5 ", -1.5},
      {"+2", 2.0},
      {"1.5e2", 150.0},
      {"1.5d2", 150.0},
      {"1.5D+2", 150.0},
      {"1.5 E + 2", 150.0},
      {"15e-1", 1.5},
      {"5E", 5.0},
      {"5E+", 5.0},
      {"5EX", 5.0},
      {"5e-", 5.0},
      {"5-3", 5.0},  // a sign after the mantissa ends the number
      {"5 +3", 5.0},
      {"1.5.3", 1.5},
      {"12,5", 12.0},
      {"1e2e3", 100.0},
      {"000123", 123.0},
      {".00025", 0.00025},
      {"00.0025e2", 0.25},
      {"12345678901234567890", 12345678901234567800.0},  // digits 19, 20 dropped, not rounded
      {"1234567890123456789.9", 1234567890123456780.0},
      {"0.1234567890123456789", 0.123456789012345678},
      {"1.7976931348623157E308", DBL_MAX},
      {"2.5E-320", 2.5e-320},
      {"4.9406564584124654e-324", 0x1p-1074},
      {"2.4703282292062328e-324", 0x1p-1074},  // just above half the smallest subnormal
      {"2e-324", 0.0},
      {"1E-400", 0.0},
      {"-1E-400", -0.0},        // a nonzero mantissa keeps its sign through underflow
      {"0.01E-32767", 0.0},     // the exponent sum does not wrap around
      {"1E-99999999999", 0.0},  // X stays at 32767
      {"938416E26", 9.384159999999999e31},
  });
}

TEST(ReaderDecimal, ThreeStepScalingIsNotCorrectRounding) {
  // The reason 938416E26 is in the table: the correctly rounded double is one unit above.
  EXPECT_EQ(readNumber("938416E26"), std::nextafter(9.38416e31, 0.0));
}

TEST(ReaderDecimal, ExaminationLimitCountsFromFirstCharacterAfterLeadingSkip) {
  const std::string twoDigitsApart = "1" + std::string(300, ' ') + "2";
  EXPECT_EQ(readNumber(twoDigitsApart), 1.0);
  // 254 blanks between the digits: the 2 is the 256th character and is not seen ...
  EXPECT_EQ(readNumber("1" + std::string(254, ' ') + "2"), 1.0);
  // ... 253 blanks: the 2 is the 255th and is.
  EXPECT_EQ(readNumber("1" + std::string(253, ' ') + "2"), 12.0);
  // Leading blanks, tabs and line feeds do not count; a leading CR does (it is no skip).
  EXPECT_EQ(readNumber(std::string(400, ' ') + "1" + std::string(253, ' ') + "2"), 12.0);
  EXPECT_EQ(readNumber("\r1" + std::string(253, ' ') + "2"), 1.0);
  // A suffix beyond the limit is not looked at.
  EXPECT_EQ(readNumber("1.5" + std::string(252, ' ') + "%"), 1.5);
  EXPECT_EQ(raisedBy([] { readNumber("1.5" + std::string(251, ' ') + "%"); }),
            ErrorCode::TypeMismatch);
}

TEST(ReaderDecimal, StopsAtTheEndOfTheViewNotAtATerminator) {
  const std::string line = "123456,&HFF12%";
  EXPECT_EQ(readNumber(std::string_view(line).substr(0, 3)), 123.0);
  EXPECT_EQ(readNumber(std::string_view(line).substr(7, 4)), 255.0);
  EXPECT_EQ(readNumber(std::string_view(line).substr(0, 6)), 123456.0);
}

TEST(ReaderRadix, Values) {
  expectValues({
      {"&HFF", 255.0},
      {"&hff", 255.0},
      {"&HFFFF", -1.0},
      {"&H8000", -32768.0},
      {"&H7FFF", 32767.0},
      {"&HFFFF&", 65535.0},
      {"&H10000", 65536.0},
      {"&HFFFFFFFF", -1.0},
      {"&H80000000", -2147483648.0},
      {"&O17", 15.0},
      {"&o17", 15.0},
      {"&17", 15.0},
      {"  &17", 15.0},
      {"&18", 1.0},  // 8 is no octal digit
      {"&H1G", 1.0},
      {"&H-5", -5.0},
      {"&-5", -5.0},  // "&" then a sign: octal with that sign
      {"&+17", 15.0},
      {"&-1&", -1.0},
      {"&H 12", 0.0},  // nothing is ignored after the prefix
      {"&H1 2", 1.0},
      {"&H", 0.0},  // no digits: 0
      {"&", 0.0},
      {"&Z", 0.0},
      {"&H123456789", 0x23456789 * 1.0},  // beyond 32 bits: the low 32 bits
      {"&HFFFF#", -1.0},
      {"&HFFFF&%", 65535.0},  // "&" is the suffix; what follows it is ignored
      {"&HFF%", 255.0},
      {"&HFFFF%", -1.0},
      {"&HFF %", 255.0},  // a blank ends it; nothing after is looked at
      {"&H10000 %", 65536.0},
  });
}

TEST(ReaderSuffix, AcceptedSuffixes) {
  expectValues({
      {"12%", 12.0},
      {"12&", 12.0},
      {"12 %", 12.0},
      {"-32768%", -32768.0},
      {"32767%", 32767.0},
      {"0%", 0.0},
      {"2147483647&", 2147483647.0},
      {"-2147483648&", -2147483648.0},
      {"1.5#", 1.5},
      {"1.5!", 1.5},
      {"1E2#", 100.0},
      {"12%%", 12.0},  // only one suffix character is examined
      {"1.5 @%", 1.5},
  });
}

TEST(ReaderErrors, OverflowAndTypeMismatch) {
  struct ErrorCase {
    std::string text;
    ErrorCode code;
  };
  const ErrorCase cases[] = {
      {"1.8E308", ErrorCode::Overflow},
      {"1E400", ErrorCode::Overflow},
      {"2E308", ErrorCode::Overflow},
      {"-1.8E308", ErrorCode::Overflow},
      {"1.79769313486231581E308", ErrorCode::Overflow},  // just above the overflow limit
      {"1E400%", ErrorCode::Overflow},                   // the overflow check comes first
      {".0000000000000000000000000000001E+99999", ErrorCode::Overflow},  // X stays 32767
      {"40000%", ErrorCode::TypeMismatch},
      {"32768%", ErrorCode::TypeMismatch},
      {"-32769%", ErrorCode::TypeMismatch},
      {"2147483648&", ErrorCode::TypeMismatch},
      {"1.5%", ErrorCode::TypeMismatch},
      {"1E2%", ErrorCode::TypeMismatch},
      {"1.%", ErrorCode::TypeMismatch},
      {"1.5&", ErrorCode::TypeMismatch},
      {"%", ErrorCode::TypeMismatch},
      {"-&", ErrorCode::TypeMismatch},
      {"&H10000%", ErrorCode::TypeMismatch},
  };
  for (const ErrorCase& c : cases) {
    EXPECT_EQ(raisedBy([&] { readNumber(c.text); }), c.code) << "\"" << c.text << "\"";
  }
}

TEST(ReaderDecimal, LargestValueBelowTheOverflowLimit) {
  // The limit is 1.797693134862315807937…e308: the 18-digit mantissa just below it rounds
  // to the largest double, the one just above it is RunError 6 (ReaderErrors).
  EXPECT_EQ(readNumber("1.79769313486231580E308"), DBL_MAX);
  EXPECT_EQ(readNumber("-1.79769313486231580E308"), -DBL_MAX);
}

// How far a reading went and whether it met a digit: what a caller tells the user when a
// text was not read whole. The value is readNumber's in every case.
TEST(ReaderNoting, TellsWhereTheReadingStoppedAndWhetherItMetADigit) {
  struct Case {
    std::string text;
    double value;
    std::size_t end;
    bool anyDigit;
  };
  const std::vector<Case> cases{
      {"69x1.6", 69, 2, true},
      {"abc", 0, 0, false},
      {"-", 0, 1, false},
      {"", 0, 0, false},
      {".", 0, 1, false},
      {"E5", 0, 2, false},
      {"0", 0, 1, true},
      {" 1 2 ", 12, 5, true},
      {"5-3", 5, 1, true},
      {"1.5.3", 1.5, 3, true},
      {"12#", 12, 3, true},
      {"12%x", 12, 3, true},
      {"1.5!", 1.5, 4, true},
      {"5E+", 5, 3, true},
      {"&HFF", 255, 4, true},
      {"&H", 0, 2, false},
      {"&HFFFF&", 65535, 7, true},
      {"&17 ", 15, 3, true},
      {"\t\n-2", -2, 4, true},
      // The examination ends after 255 characters from the first one after the skip.
      {"  1" + std::string(300, ' ') + "2", 1, 257, true},
  };
  for (const Case& c : cases) {
    const NumberReading reading = readNumberNoting(c.text);
    EXPECT_EQ(reading.value, c.value) << "\"" << c.text << "\"";
    EXPECT_EQ(reading.value, readNumber(c.text)) << "\"" << c.text << "\"";
    EXPECT_EQ(reading.end, c.end) << "\"" << c.text << "\"";
    EXPECT_EQ(reading.anyDigit, c.anyDigit) << "\"" << c.text << "\"";
  }
}

}  // namespace
}  // namespace sg
