// Whole statements: literal text around the fields, the line end, errors and reuse.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "convert/include_templates.h"
#include "services/format/format_template.h"
#include "services/numbers/bit_patterns.h"
#include "support/random.h"
#include "support/run_error.h"

namespace sg {
namespace {

// The include file's own templates.
constexpr std::string_view kObject = kObjectTemplate;
constexpr std::string_view kTexture = kTextureTemplate;
constexpr std::string_view kXExtents = kXTemplate;
constexpr std::string_view kRadius = kRadiusTemplate;

// One item of a statement: a single, an exact count or a text.
struct Item {
  enum Kind { Number, Count, Word } kind;
  float number = 0;
  std::uint64_t count = 0;
  std::string_view text;
};
Item num(float value) { return {Item::Number, value, 0, {}}; }
Item count(std::uint64_t value) { return {Item::Count, 0, value, {}}; }
Item word(std::string_view text) { return {Item::Word, 0, 0, text}; }

void put(FormatTemplate& statement, const Item& item, bool last) {
  switch (item.kind) {
    case Item::Number:
      putNumber(statement, item.number, last);
      break;
    case Item::Count:
      putNumber(statement, countDigits(item.count), last);
      break;
    case Item::Word:
      putText(statement, item.text, last);
      break;
  }
}

// The statement's output; the last item is flagged last unless `flagLast` is false.
void writeLine(FormatTemplate& statement, Text& line, std::string_view pattern,
               const std::vector<Item>& items, bool flagLast = true) {
  beginTemplate(statement, pattern, textSink(line));
  for (std::size_t i = 0; i < items.size(); ++i) {
    put(statement, items[i], flagLast && i + 1 == items.size());
  }
}

Text lineOf(std::string_view pattern, const std::vector<Item>& items) {
  Text line;
  FormatTemplate statement;
  writeLine(statement, line, pattern, items);
  return line;
}

struct LineCase {
  std::string_view pattern;
  std::vector<Item> items;
  std::string_view expected;  // before its CR LF
};

TEST(TemplateLine, IncludeFileLinesComeOutWhole) {
  const LineCase cases[] = {
      {kObject,
       {num(1.5f), num(-0.0005f), num(12345.678f), num(2.5f), word("3")},
       "object { sphere {<    1.500    -0.001 12345.678>   2.5000} texture { molo3 }} "},
      {kObject,
       {num(-12.345f), num(123456.7f), num(-0.25f), num(1.7f), word("10")},
       "object { sphere {<  -12.345 %123456.703    -0.250>   1.7000} texture { molo1 }} "},
      {kObject,
       {num(0), num(0), num(0), num(0), word("0")},
       "object { sphere {<    0.000     0.000     0.000>   0.0000} texture { molo0 }} "},
      {kObject,
       {num(1), num(2), num(3), num(0.5f), word("")},
       "object { sphere {<    1.000     2.000     3.000>   0.5000} texture { molo  }} "},
      {kTexture, {word("1"), count(12)}, "// texture molo1  =  12 atoms"},
      {kTexture, {word("1"), count(1000)}, "// texture molo1  = %1000 atoms"},
      {kTexture, {word("1"), num(1000)}, "// texture molo1  = %1000 atoms"},
      {kXExtents, {num(-1.5f), num(12.25f)}, "//   Xmin   =   -1.5000     Xmax =   12.2500"},
      {kRadius, {num(1.2f), num(1.8f)}, "//  Radius  =    1.2000 to    1.8000"},
  };
  for (const LineCase& c : cases) {
    EXPECT_EQ(lineOf(c.pattern, c.items), std::string(c.expected) + "\r\n") << c.pattern;
  }
}

TEST(TemplateLine, FewerItemsEndAfterTheTextFollowingTheLastField) {
  EXPECT_EQ(lineOf("a# b# c", {num(1)}), "a1 b\r\n");
}

TEST(TemplateLine, MoreItemsStartThePatternAgainOnTheSameLine) {
  EXPECT_EQ(lineOf("<#>", {num(1), num(2)}), "<1><2>\r\n");
  EXPECT_EQ(lineOf("#!", {num(1), word("x"), num(2)}), "1x2\r\n");
}

TEST(TemplateLine, StatementKeptBetweenLinesFollowsEachNewPattern) {
  FormatTemplate statement;
  Text line;
  writeLine(statement, line, kObject, {num(1), num(2), num(3), num(0.5f), word("2")});
  writeLine(statement, line, kTexture, {word("2"), count(1)});
  writeLine(statement, line, kObject, {num(4), num(5), num(6), num(1), word("3")});
  EXPECT_EQ(line,
            "object { sphere {<    1.000     2.000     3.000>   0.5000} texture { molo2 }} \r\n"
            "// texture molo2  =   1 atoms\r\n"
            "object { sphere {<    4.000     5.000     6.000>   1.0000} texture { molo3 }} \r\n");
}

TEST(TemplateLine, ABeginAbandonsAnUnfinishedStatement) {
  FormatTemplate statement;
  Text line;
  writeLine(statement, line, "x=# y=#", {num(1)}, false);
  writeLine(statement, line, "x=# y=#", {num(3), num(4)});
  EXPECT_EQ(line, "x=1 y=x=3 y=4\r\n");
}

// The code of the RunError that the statement raises, and what it wrote before.
struct Failure {
  std::optional<ErrorCode> code;
  Text written;
};

Failure failureOf(std::string_view pattern, const std::vector<Item>& items) {
  Failure failure;
  FormatTemplate statement;
  failure.code = raisedBy([&] { writeLine(statement, failure.written, pattern, items); });
  return failure;
}

TEST(TemplateLine, BadPatternsAndMismatchedItemsRaise) {
  const struct {
    std::string_view pattern;
    std::vector<Item> items;
    ErrorCode code;
    std::string_view written;
  } cases[] = {
      {"", {num(1)}, ErrorCode::IllegalFunctionCall, ""},
      {"no field", {num(1)}, ErrorCode::IllegalFunctionCall, "no field"},
      {"no field", {word("a")}, ErrorCode::IllegalFunctionCall, "no field"},
      // 25 positions.
      {"a=#####################.###", {num(1)}, ErrorCode::IllegalFunctionCall, "a="},
      {"a=!", {num(1)}, ErrorCode::TypeMismatch, "a="},
      {"a=#", {word("1")}, ErrorCode::TypeMismatch, "a="},
      // The scan right after the first field meets the bad one.
      {"#.# and ##.######################",
       {num(1), num(2)},
       ErrorCode::IllegalFunctionCall,
       "1.0 and "},
  };
  for (const auto& c : cases) {
    const Failure failure = failureOf(c.pattern, c.items);
    EXPECT_EQ(failure.code, c.code) << c.pattern;
    EXPECT_EQ(failure.written, c.written) << c.pattern;
  }
  // 24 positions are allowed.
  EXPECT_EQ(lineOf("#####################.##", {num(1)}), "                    1.00\r\n");
}

}  // namespace
}  // namespace sg

namespace sg {
namespace {

// putItems for a list of singles and texts, into `line`; counts the sink's byte hand-overs.
int putItemsInto(Text& line, std::string_view pattern, const std::vector<Item>& items) {
  struct Counted {
    Text* line;
    int handOvers = 0;
  } counted{&line};
  const OutputSink sink{[](void* target, std::string_view bytes) {
                          auto* c = static_cast<Counted*>(target);
                          c->line->append(bytes);
                          ++c->handOvers;
                        },
                        [](void* target) { static_cast<Counted*>(target)->line->append("\r\n"); },
                        &counted};
  std::vector<TemplateItem> converted;
  for (const Item& item : items) {
    converted.push_back(item.kind == Item::Word ? TemplateItem{0, item.text, true}
                                                : TemplateItem{item.number, {}, false});
  }
  FormatTemplate statement;
  beginTemplate(statement, pattern, sink);
  if (raisedBy([&] { putItems(statement, converted); })) line.append("<raised>");
  return counted.handOvers;
}

TEST(TemplateLine, ItemsTogetherGiveTheBytesOfTheItemsOneByOne) {
  const struct {
    std::string_view pattern;
    std::vector<Item> items;
  } cases[] = {
      {kObject, {num(1.5f), num(-0.0005f), num(12345.678f), num(2.5f), word("3")}},
      {kObject, {num(-12.345f), num(123456.7f), num(-0.25f), num(1.7f), word("10")}},
      {kObject, {num(0), num(1e30f), num(-1e-30f), num(99999.99f), word("")}},
      {"#!", {num(1), word("x"), num(2)}},
      {"a# b# c", {num(1)}},
      // Literal pieces longer than one and two blocks of the fill's copy; the texts of the
      // non-finite singles; more fields than the fill's room allows (the item-by-item way).
      {"a literal text of more than thirty-two bytes ###.# then !, and then forty bytes more",
       {num(std::numeric_limits<float>::infinity()), word("xy")}},
      {"[#.#|!|##]",
       {num(std::numeric_limits<float>::quiet_NaN()), word(""),
        num(-std::numeric_limits<float>::infinity())}},
      {"#.# #.# #.# #.# #.# #.# #.# #.# #.# #.# #.# #.# #.#",
       {num(1), num(2), num(3), num(4), num(5), num(6), num(7), num(8), num(9), num(10), num(11),
        num(12), num(13)}},
      // Errors: the bytes before them still arrive.
      {"a=!", {num(1)}},
      {"a=# b=#", {num(7), word("1")}},
      {"#.# and ##.######################", {num(1), num(2)}},
  };
  std::vector<std::pair<std::string_view, std::vector<Item>>> all;
  for (const auto& c : cases) all.emplace_back(c.pattern, c.items);
  // Random singles of every magnitude in the object line and a range line.
  test::Random random{99};
  const auto randomSingle = [&random] {
    const auto value = reinterpretBits<float>(random.next32());
    return std::isfinite(value) ? value : 1.0F;
  };
  for (int i = 0; i < 20000; ++i) {
    all.emplace_back(
        kObject, std::vector<Item>{num(randomSingle()), num(randomSingle()), num(randomSingle()),
                                   num(randomSingle()), word("7")});
    all.emplace_back(kRadius, std::vector<Item>{num(randomSingle()), num(randomSingle())});
  }
  // Values that mostly fit their fields (up to nine digits over a power of ten, either
  // sign), so that most lines are laid out over the pattern's image and the others just
  // miss it: in the object line, fields side by side, and fields of eight digits beside
  // the first ones beyond them.
  const auto usualSingle = [&random] {
    const auto digits = static_cast<float>(random.below(1000000000));
    const float value = digits / std::pow(10.0F, static_cast<float>(random.below(10)));
    return random.below(2) != 0 ? -value : value;
  };
  for (int i = 0; i < 20000; ++i) {
    all.emplace_back(kObject,
                     std::vector<Item>{num(usualSingle()), num(usualSingle()), num(usualSingle()),
                                       num(usualSingle()), word(i % 3 == 0 ? "" : "12")});
    all.emplace_back("##.#!#!###.##",
                     std::vector<Item>{num(usualSingle()), word("a"), num(usualSingle()), word("b"),
                                       num(usualSingle())});
    all.emplace_back("<########|#.#######|##.######|#########>",
                     std::vector<Item>{num(usualSingle()), num(usualSingle()), num(usualSingle()),
                                       num(usualSingle())});
  }
  for (const auto& c : all) {
    const auto& [pattern, items] = c;
    Text expected;
    FormatTemplate statement;
    if (raisedBy([&] { writeLine(statement, expected, pattern, items); })) {
      expected.append("<raised>");
    }
    Text together;
    const int handOvers = putItemsInto(together, pattern, items);
    ASSERT_EQ(together, expected) << pattern;
    ASSERT_LE(handOvers, 1) << pattern;  // the object line fits the held bytes
  }
}

}  // namespace
}  // namespace sg
