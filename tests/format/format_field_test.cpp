// The text of a numeric or one-character field, laid out through a one-field statement.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "services/format/field_layout.h"
#include "services/format/format_template.h"
#include "services/numbers/bit_patterns.h"

namespace sg {
namespace {

// Blanks are written as "_" in the expectations, so that they can be counted.
std::string blanksShown(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '_';
  }
  return text;
}

std::string fieldText(std::string_view pattern, float value) {
  Text line;
  FormatTemplate statement;
  beginTemplate(statement, pattern, textSink(line));
  putNumber(statement, value, false);
  return blanksShown(line);
}

std::string countText(std::string_view pattern, std::uint64_t count) {
  Text line;
  FormatTemplate statement;
  beginTemplate(statement, pattern, textSink(line));
  putNumber(statement, countDigits(count), false);
  return blanksShown(line);
}

struct FieldCase {
  float value;  // the single nearest the written decimal
  const char* pattern;
  const char* expected;
};

TEST(NumericField, RoundsTheExactSingleToTheFieldsDecimals) {
  const FieldCase cases[] = {
      {1.5f, "#####.###", "____1.500"},
      {0.0f, "#####.###", "____0.000"},
      {-0.0f, "#####.###", "____0.000"},
      {0.5f, "#####.###", "____0.500"},
      {-0.5f, "#####.###", "___-0.500"},
      {-0.0005f, "#####.###", "___-0.001"},  // -0.0005000000237487257
      {-0.0003f, "#####.###", "___-0.000"},  // the sign stays on a value rounded away
      {1.23456f, "#####.###", "____1.235"},
      {1.0005f, "#####.###", "____1.000"},  // 1.000499963760376: exact, not 7 digits
      {-1234.5f, "#####.###", "-1234.500"},
      {-9999.5f, "#####.###", "-9999.500"},
      {12345.678f, "#####.###", "12345.678"},  // 12345.677734375
      {12345.6f, "#####.###", "12345.600"},
      {123456.7f, "#####.###", "%123456.703"},  // excess 1: in full after a %
      {-12345.6f, "#####.###", "%-12345.600"},
      {99999.999f, "#####.###", "%100000.000"},        // that single is exactly 100000
      {99999.99f, "#####.###", "99999.992"},           // 99999.9921875
      {123456792.0f, "#####.###", "%123456792.000"},   // excess 4
      {1000000000.0f, "#####.###", "%_1000.000E+06"},  // excess 5: exponential
      {-123456789.0f, "#####.###", "%-1234.568E+05"},  // -123456792
      {0.0f, "###", "__0"},
      {7.0f, "###", "__7"},
      {10.0f, "###", "_10"},
      {0.4f, "###", "__0"},
      {0.5f, "###", "__1"},
      {2.5f, "###", "__3"},  // an exact half goes away from zero
      {-2.5f, "###", "_-3"},
      {-5.0f, "###", "_-5"},
      {999.5f, "###", "%1000"},
      {1000.0f, "###", "%1000"},
      {1234567.0f, "###", "%1234567"},
      {10000000.0f, "###", "%_10E+06"},
      {2.5f, "###.####", "__2.5000"},
      {-0.25f, "###.####", "_-0.2500"},
      {0.00005f, "###.####", "__0.0000"},  // 0.00004999999873689376
      {1000.0f, "###.####", "%1000.0000"},
      {0.0f, "#####.####", "____0.0000"},
      {-1.5f, "#####.####", "___-1.5000"},
      {12345.6789f, "#####.####", "12345.6787"},  // 12345.6787109375
      {-12345.6789f, "#####.####", "%-12345.6787"},
      {1.5e-30f, "#####.####", "____0.0000"},       // far beyond the last place
      {-1.5e30f, "#####.####", "%-1499.9999E+27"},  // -1499999947013335603900709863424
      {-0.5f, "#.#", "-.5"},  // the sign takes the one position; no room for a 0
      {0.25f, "#.#", "0.3"},
      {12.0f, "##.", "12."},  // a point with no decimals
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(fieldText(c.pattern, c.value), c.expected)
        << c.pattern << " of bits 0x" << std::hex << reinterpretBits<std::uint32_t>(c.value);
  }
}

TEST(NumericField, CountsAreLaidOutFromTheirExactDigits) {
  EXPECT_EQ(countText("###", 0), "__0");
  EXPECT_EQ(countText("###", 12), "_12");
  EXPECT_EQ(countText("###", 999), "999");
  EXPECT_EQ(countText("###", 1000), "%1000");
  EXPECT_EQ(countText("###", 10000000), "%_10E+06");
  EXPECT_EQ(countText("########", 16777217), "16777217");  // the single would be ...216
  EXPECT_EQ(countText("###", 18446744073709551615u), "%_18E+18");
}

TEST(NumericField, NonFiniteValuesAreMarkedAsOverflow) {
  EXPECT_EQ(fieldText("#####.###", std::numeric_limits<float>::infinity()), "%INF");
  EXPECT_EQ(fieldText("###", -std::numeric_limits<float>::infinity()), "%-INF");
  EXPECT_EQ(fieldText("###.####", std::numeric_limits<float>::quiet_NaN()), "%NAN");
}

TEST(NumericField, FitsNineCharactersAcrossTheCoordinateRange) {
  // Rounded to three decimals, every value from -9999.999 to 99999.999 fills #####.### exactly.
  for (int thousandths = -9999999; thousandths <= 99999990; thousandths += 9973) {
    const float value = static_cast<float>(thousandths / 1000.0);
    ASSERT_EQ(fieldText("#####.###", value).size(), 9u) << value;
  }
}

TEST(OneCharacterField, ShowsTheFirstCharacterOrABlank) {
  const struct {
    const char* text;
    const char* expected;
  } cases[] = {{"3", "<3>"}, {"10", "<1>"}, {"", "< >"}};
  for (const auto& c : cases) {
    Text line;
    FormatTemplate statement;
    beginTemplate(statement, "<!>", textSink(line));
    putText(statement, c.text, false);
    EXPECT_EQ(line, c.expected) << '"' << c.text << '"';
  }
}

// The range of singles that a field writes without "%": its ends fit, the singles just
// beyond them do not, and so for singles of every size in between.
TEST(FieldRange, HoldsExactlyTheSinglesThatFitTheField) {
  const auto fits = [](float value, const FieldSpec& field) {
    char text[kMaxFieldText];
    layNumber(toDigits(value), field, text);
    return text[0] != '%';
  };
  const std::vector<FieldSpec> fields{
      {FieldKind::Numeric, 5, true, 3},  // the object line's coordinates
      {FieldKind::Numeric, 3, true, 4},  // its radius
      {FieldKind::Numeric, 3, false, 0},
      {FieldKind::Numeric, 1, true, 2},
  };
  for (const FieldSpec& field : fields) {
    SCOPED_TRACE(std::to_string(field.before) + "." + std::to_string(field.decimals));
    const FieldRange range = fittingRange(field);
    const float infinity = std::numeric_limits<float>::infinity();
    EXPECT_TRUE(fits(range.highest, field));
    EXPECT_FALSE(fits(std::nextafter(range.highest, infinity), field));
    EXPECT_TRUE(fits(range.lowest, field));
    EXPECT_FALSE(fits(std::nextafter(range.lowest, -infinity), field));
    EXPECT_FALSE(range.holds(std::numeric_limits<float>::quiet_NaN()));
    for (std::uint32_t bits = 0; bits < 0xFF000000u; bits += 0x00012345u) {
      const float value = reinterpretBits<float>(bits);
      if (!std::isfinite(value)) continue;
      ASSERT_EQ(range.holds(value), fits(value, field)) << value;
    }
  }
  // #####.### holds 99999.999 and -9999.999, as rounding to three decimals keeps them.
  const FieldRange coordinate = fittingRange(FieldSpec{FieldKind::Numeric, 5, true, 3});
  EXPECT_TRUE(coordinate.holds(99999.99F));
  EXPECT_FALSE(coordinate.holds(100000.0F));
  EXPECT_TRUE(coordinate.holds(-9999.99F));
  EXPECT_FALSE(coordinate.holds(-10000.0F));
}

}  // namespace
}  // namespace sg
