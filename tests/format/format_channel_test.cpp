// Template statements on an output channel: the bytes that reach the file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "services/format/format_template.h"
#include "support/channel_test.h"
#include "support/random.h"

namespace sg::test {
namespace {

class TemplateOnChannel : public ChannelTest {};

TEST_F(TemplateOnChannel, LinesReachTheFileExactlyWithCrLf) {
  openChannel(name("LINES.INC"), 2, ChannelMode::Write);
  FormatTemplate statement;
  selectOutput(2);
  beginTemplate(statement,
                "object { sphere {<#####.### #####.### #####.###> ###.####} texture { molo! }} ");
  putNumber(statement, 1.5f, false);
  putNumber(statement, -2.25f, false);
  putNumber(statement, 0.0f, false);
  putNumber(statement, 1.7f, false);
  putText(statement, "1", true);
  selectOutput(2);
  beginTemplate(statement, "// texture molo!  = ### atoms");
  putText(statement, "1", false);
  putNumber(statement, countDigits(1000), true);
  selectOutput(2);
  beginTemplate(statement, "//  Radius  =#####.#### to#####.####");
  putNumber(statement, 1.7f, false);
  putNumber(statement, 1.7f, true);
  closeAll();
  EXPECT_EQ(contents("LINES.INC"),
            "object { sphere {<    1.500    -2.250     0.000>   1.7000} texture { molo1 }} \r\n"
            "// texture molo1  = %1000 atoms\r\n"
            "//  Radius  =    1.7000 to    1.7000\r\n");
}

TEST_F(TemplateOnChannel, LiteralTextBeforeAFailureIsKept) {
  openChannel(name("LINES.INC"), 2, ChannelMode::Write);
  FormatTemplate statement;
  selectOutput(2);
  beginTemplate(statement, "count = !");
  EXPECT_EQ(raisedBy([&] { putNumber(statement, 3.0f, true); }), ErrorCode::TypeMismatch);
  closeAll();
  EXPECT_EQ(contents("LINES.INC"), "count = ");
}

// putItems on a file channel lays a filling line out in its buffer: the file must be the
// one that the items one by one give, over many blocks, and a line whose items do not fill
// the pattern (a text for a number) must fail after the same bytes.
TEST_F(TemplateOnChannel, ItemsLaidOutInPlaceGiveTheItemsOneByOne) {
  constexpr std::string_view kObject =
      "object { sphere {<#####.### #####.### #####.###> ###.####} texture { molo! }} ";
  const auto writeAll = [&](std::string_view file, bool together) {
    openChannel(name(file), 2, ChannelMode::Write);
    FormatTemplate statement;
    Random random{5};
    const std::optional<ErrorCode> code = raisedBy([&] {
      for (int i = 0; i < 300; ++i) {
        // Now and then a value too wide for its field, so that line lengths vary.
        const float x = static_cast<float>(random.below(2000001)) / 10.0F - 100000.0F;
        const float r = static_cast<float>(random.below(1024)) / 1000.0F;
        const bool misfit = i == 299;
        selectOutput(2);
        if (i == 0) {
          beginTemplate(statement, kObject);
        } else {
          beginTemplateAgain(statement);
        }
        if (together) {
          const TemplateItem items[] = {
              {x, {}, false}, {-x, {}, false}, {r, {}, false}, {r, "x", misfit}, {0, "7", true}};
          putItems(statement, items);
        } else {
          putNumber(statement, x, false);
          putNumber(statement, -x, false);
          putNumber(statement, r, false);
          if (misfit) {
            putText(statement, "x", false);
          } else {
            putNumber(statement, r, false);
          }
          putText(statement, "7", true);
        }
      }
    });
    closeAll();
    EXPECT_EQ(code, ErrorCode::TypeMismatch) << file;
    return contents(file);
  };
  const std::string expected = writeAll("ONE.INC", false);
  EXPECT_GT(expected.size(), 300u * 80u);
  EXPECT_EQ(writeAll("TWO.INC", true), expected);
}

TEST_F(TemplateOnChannel, BeginningAgainKeepsTheLastPattern) {
  openChannel(name("LINES.INC"), 2, ChannelMode::Write);
  FormatTemplate statement;
  selectOutput(2);
  // Never begun: the empty pattern, which has no field.
  beginTemplateAgain(statement);
  EXPECT_EQ(raisedBy([&] { putNumber(statement, 1.0F, true); }), ErrorCode::IllegalFunctionCall);
  selectOutput(2);
  beginTemplate(statement, "<##.#>");
  putNumber(statement, 1.25F, false);  // left unfinished
  selectOutput(2);
  beginTemplateAgain(statement);
  putNumber(statement, -3.0F, true);
  Text line;
  beginTemplateAgain(statement, textSink(line));
  putNumber(statement, 2.0F, true);
  closeAll();
  EXPECT_EQ(contents("LINES.INC"), "< 1.3><-3.0>\r\n");
  EXPECT_EQ(line, "< 2.0>\r\n");
}

}  // namespace
}  // namespace sg::test
