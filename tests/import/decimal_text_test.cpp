// The coordinates' decimal arithmetic: hundredths of an angstrom from the file's text,
// rounded half to even on the digits.
#include "import/decimal_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "import/dat_file.h"
#include "import/elements.h"

namespace sg {
namespace {

struct Case {
  const char* text;
  std::optional<std::string> hundredths;
};

TEST(HundredthsText, ShiftsAndRoundsHalfToEven) {
  const Case cases[] = {
      {"-20.014", "-2001.4"},
      {"-19.230", "-1923"},
      {"-18.200", "-1820"},
      {"0.000", "0"},
      {"-0.000", "0"},
      {"+1.5", "150"},
      {"1.23455", "123.46"},   // 5 after an odd digit: up
      {"1.23445", "123.44"},   // 5 after an even digit: stays
      {"1.234451", "123.45"},  // past the half
      {"1.2344499999", "123.44"},
      {"-1.23455", "-123.46"},  // the sign does not change the rounding
      {"0.0000499", "0"},       // below half of the last place
      {"0.00005", "0"},         // half, the last kept digit 0 is even
      {"0.00015", "0.02"},
      {"9.99995", "1000"},  // the carry runs through every 9
      {"-9.99995", "-1000"},
      {"12.5(3)", "1250"},  // a standard uncertainty is not the value
      {"1.5e-3", "0.15"},
      {"1.5E+2", "15000"},
      {"1e-07", "0"},
      {"123456.789", "12345678.9"},
      {".5", "50"},
      {"5.", "500"},
      {"?", std::nullopt},
      {".", std::nullopt},
      {"", std::nullopt},
      {"1.2.3", std::nullopt},
      {"1e", std::nullopt},
      {"12.5(", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"1e999", std::nullopt},
      {"1e-999", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(hundredthsText(c.text), c.hundredths) << c.text;
}

// The shortest text of a double that the reader made from the file's text is that text
// again, so the rounding above sees the file's own digits.
// sphergen keeps a coordinate as the single of its data file value times 0.01: up to about
// 3.4e40 there, 3.4e38 angstrom; a text past 255 characters is far beyond, not cut short.
TEST(ConverterHolds, TheSinglesRangeAfterTheScaling) {
  const std::string e40 = "0000000000000000000000000000000000000000";  // 40 zeros
  const std::pair<std::string, bool> cases[] = {
      {"0", true},
      {"-2001.4", true},
      {"34" + e40.substr(1), true},   // 3.4e40
      {"-34" + e40.substr(1), true},  // -3.4e40
      {"3402823" + e40.substr(6), true},
      {"3402824" + e40.substr(6), false},  // 3.402824e40: its scaled single would overflow
      {"35" + e40.substr(1), false},
      {"-1" + e40 + e40, false},
      {"1" + std::string(300, '0'), false},
  };
  for (const auto& [text, holds] : cases) EXPECT_EQ(converterHolds(text), holds) << text;
}

TEST(ShortestText, GivesTheFilesTextBack) {
  for (const char* text : {"-20.014", "0.001", "123.456", "-999.999", "1.23455", "0.1"}) {
    const double value = std::stod(text);
    EXPECT_EQ(shortestText(value), text);
    EXPECT_EQ(hundredthsText(shortestText(value)), hundredthsText(text));
  }
  EXPECT_EQ(shortestText(-0.0), "-0");
  EXPECT_EQ(hundredthsText(shortestText(-0.0)), "0");
  EXPECT_EQ(hundredthsText(shortestText(std::numeric_limits<double>::infinity())), std::nullopt);
}

TEST(Elements, RadiiComeFromGemmisTableDividedByTen) {
  EXPECT_EQ(radiusText(1), "0.12");
  EXPECT_EQ(radiusText(6), "0.17");
  EXPECT_EQ(radiusText(7), "0.155");
  EXPECT_EQ(radiusText(8), "0.152");
  EXPECT_EQ(radiusText(12), "0.173");
  EXPECT_EQ(radiusText(26), "0.126");
  EXPECT_EQ(elementSymbol(12), "Mg");
  EXPECT_EQ(elementSymbol(118), "Og");
}

// A header line never holds the atom keyword, in any case, nor a byte that is not printable.
TEST(HeaderLine, KeepsTheKeywordAndControlBytesOut) {
  EXPECT_EQ(headerLine("title: MTOR KINASE (two copies)"), "title: MTOR KINASE (two copies)");
  EXPECT_EQ(headerLine("title: atomlocation(1,2,3"), "title: atomlocation (1,2,3");
  EXPECT_EQ(headerLine("ATOMLOCATION(x) and AtomLocation(y)"),
            "ATOMLOCATION (x) and AtomLocation (y)");
  EXPECT_EQ(headerLine("tab\there\r\n\x1a \xe9"), "tab?here??? ?");
}

}  // namespace
}  // namespace sg
