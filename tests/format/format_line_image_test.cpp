// The object line laid over its image: the bytes of the statement's own layout, or declined.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "convert/include_templates.h"
#include "services/format/format_template.h"
#include "services/format/line_image.h"

namespace sg {
namespace {

// The line that putItems writes for the four numbers and the texture character "5".
std::string statementLine(const std::array<float, 4>& values) {
  FormatTemplate statement;
  Text line;
  beginTemplate(statement, kObjectTemplate, textSink(line));
  const TemplateItem items[] = {{values[0], {}, false},
                                {values[1], {}, false},
                                {values[2], {}, false},
                                {values[3], {}, false},
                                {0, "5", true}};
  putItems(statement, items);
  return std::string(line);
}

std::string imageLine(const LineImage& image, const std::array<float, 4>& values) {
  char out[kImageRoom];
  return std::string(out, layImage(image, values.data(), out));
}

TEST(LineImage, LaysTheStatementsBytesOrDeclines) {
  const LineImage image = lineImage(kObjectTemplate, "5", "\r\n");
  ASSERT_TRUE(image.usable);
  struct Case {
    std::array<float, 4> values;
    bool laid;  // false: a field's text is not as wide as the field, or a value too small
  };
  const Case cases[] = {
      {{-20.014F, -20.694F, -17.415F, 1.55F}, true},
      {{0.0F, -0.0F, 0.0005F, 0.00005F}, true},              // zeros; halves round up
      {{-0.0005F, 99999.99F, -9999.999F, 999.9999F}, true},  // the widest texts that fit
      {{1.0F, 2.5F, -3.25F, -99.99995F}, true},
      {{-10000.0F, 1.0F, 1.0F, 1.0F}, false},  // the sign finds no blank
      {{1.0F, 100000.0F, 1.0F, 1.0F}, false},  // "%" form
      {{1.0F, 1.0F, 1.0F, 1000.0F}, false},
      {{1.0F, 1.0F, 1e-30F, 1.0F}, false},  // left to the digit form
  };
  for (const Case& c : cases) {
    const std::string expected = statementLine(c.values);
    const std::string laid = imageLine(image, c.values);
    if (c.laid) {
      EXPECT_EQ(laid, expected) << expected;
    } else {
      EXPECT_EQ(laid, "") << expected;
    }
  }
  EXPECT_EQ(imageLine(image, {-20.014F, 0.5F, 12345.678F, 0.17F}),
            "object { sphere {<  -20.014     0.500 12345.678>   0.1700} texture { molo5 }} \r\n");
}

TEST(LineImage, TakesOnlyFourNumbersOfAtMostEightDigits) {
  EXPECT_TRUE(lineImage("<#.# #.# #.# #.#> !", "x", "\n").usable);
  EXPECT_FALSE(lineImage("<#.# #.# #.#>", "", "\n").usable);             // three numbers
  EXPECT_FALSE(lineImage("<#.# #.# #.# #.# #.#>", "", "\n").usable);     // five
  EXPECT_FALSE(lineImage("<#.# #.# #.# #####.####>", "", "\n").usable);  // nine digits
  EXPECT_FALSE(lineImage("<#.# #.# #.# #.#> !", "", "\n").usable);       // no character
  EXPECT_FALSE(lineImage(std::string(100, '-') + "#.# #.# #.# #.#", "", "\n").usable);  // long
  const LineImage image = lineImage("<#.# ## #. ###> !", "x", "\n");
  ASSERT_TRUE(image.usable);
  EXPECT_EQ(imageLine(image, {1.25F, -3.0F, 7.0F, 0.5F}), "<1.3 -3 7.   1> x\n");
}

}  // namespace
}  // namespace sg
