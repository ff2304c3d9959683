// A sink that lays whole lines out in place (layInPlace): putItems must give it the bytes
// and calls that the items one by one give a plain sink, whether it takes the line in
// place, has no room at the moment, or the items do not fill the pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "services/errors/run_error.h"
#include "services/format/format_template.h"

namespace sg {
namespace {

constexpr std::string_view kObject =
    "object { sphere {<#####.### #####.### #####.###> ###.####} texture { molo! }} ";

// A line buffer with room for a whole line at its end, as a file's buffer has; it records
// how each line reached it.
struct PlaceSink {
  Text bytes;
  bool hasRoom = true;
  int inPlace = 0;  // lines taken in place
  int pieces = 0;   // writeBytes calls

  OutputSink sink() {
    return OutputSink{[](void* target, std::string_view written) {
                        auto* place = static_cast<PlaceSink*>(target);
                        place->bytes.append(written);
                        ++place->pieces;
                      },
                      [](void* target) { static_cast<PlaceSink*>(target)->bytes.append("\r\n"); },
                      this,
                      [](void* target, std::size_t room, LayLine lay, const void* context) {
                        auto* place = static_cast<PlaceSink*>(target);
                        if (!place->hasRoom) return false;
                        const std::size_t start = place->bytes.size();
                        place->bytes.resize(start + room, '?');
                        const std::size_t length = lay(context, place->bytes.data() + start);
                        place->bytes.resize(start + length);
                        if (length == 0) return false;
                        place->bytes.append("\r\n");
                        ++place->inPlace;
                        return true;
                      }};
  }
};

// The items one by one into a plain text sink, or the RunError's code after the bytes.
std::string oneByOne(std::string_view pattern, const std::vector<TemplateItem>& items) {
  Text line;
  FormatTemplate statement;
  beginTemplate(statement, pattern, textSink(line));
  try {
    for (std::size_t i = 0; i < items.size(); ++i) {
      const bool last = i + 1 == items.size();
      if (items[i].isText) {
        putText(statement, items[i].text, last);
      } else {
        putNumber(statement, items[i].number, last);
      }
    }
  } catch (const RunError& error) {
    line += "<" + std::to_string(static_cast<int>(error.code)) + ">";
  }
  return line;
}

std::string together(PlaceSink& place, std::string_view pattern,
                     const std::vector<TemplateItem>& items) {
  FormatTemplate statement;
  beginTemplate(statement, pattern, place.sink());
  try {
    putItems(statement, items);
  } catch (const RunError& error) {
    place.bytes += "<" + std::to_string(static_cast<int>(error.code)) + ">";
  }
  return place.bytes;
}

TemplateItem num(float value) { return {value, {}, false}; }
TemplateItem word(std::string_view text) { return {0, text, true}; }

TEST(SinkInPlace, LinesGoInPlaceWhenTheSinkHasRoomAndGiveTheItemsOneByOne) {
  const struct {
    std::string_view pattern;
    std::vector<TemplateItem> items;
    int inPlace;  // with room at the sink
  } cases[] = {
      // Fitting fields (over the pattern's image), a field too wide (piece by piece), and
      // the non-finite texts.
      {kObject, {num(1.5F), num(-0.0005F), num(12345.678F), num(2.5F), word("3")}, 1},
      {kObject, {num(-12.345F), num(123456.7F), num(-0.25F), num(1.7F), word("10")}, 1},
      {"[#.#|!|##]", {num(std::numeric_limits<float>::quiet_NaN()), word(""), num(7)}, 1},
      // A text for a number: not filled at once, so item by item up to the error.
      {kObject, {num(1), num(2), word("x"), num(4), word("5")}, 0},
      // Fewer items than fields: item by item, the line ends after the last.
      {"a=# b=#", {num(7)}, 0},
  };
  for (const auto& c : cases) {
    const std::string expected = oneByOne(c.pattern, c.items);
    PlaceSink withRoom;
    EXPECT_EQ(together(withRoom, c.pattern, c.items), expected) << c.pattern;
    EXPECT_EQ(withRoom.inPlace, c.inPlace) << c.pattern;
    if (c.inPlace != 0) {
      EXPECT_EQ(withRoom.pieces, 0) << c.pattern;
    }
    // Without room the line is laid out in the statement and handed over in one piece.
    PlaceSink noRoom;
    noRoom.hasRoom = false;
    EXPECT_EQ(together(noRoom, c.pattern, c.items), expected) << c.pattern;
    EXPECT_EQ(noRoom.inPlace, 0);
    if (c.inPlace != 0) {
      EXPECT_EQ(noRoom.pieces, 1) << c.pattern;
    }
  }
}

TEST(SinkInPlace, AStatementHoldsAPatternOnceBegun) {
  FormatTemplate statement;
  EXPECT_FALSE(hasPattern(statement));
  Text line;
  beginTemplate(statement, "<#>", textSink(line));
  EXPECT_TRUE(hasPattern(statement));
  putNumber(statement, 4.0F, true);
  beginTemplateAgain(statement, textSink(line));
  putNumber(statement, 5.0F, true);
  EXPECT_EQ(line, "<4>\r\n<5>\r\n");
}

}  // namespace
}  // namespace sg
