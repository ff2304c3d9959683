// Template statements on an output channel: the bytes that reach the file.
#include <gtest/gtest.h>

#include <string>

#include "files/files_test_support.h"
#include "services/format/format_template.h"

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
  EXPECT_EQ(runErrorOf([&] { putNumber(statement, 3.0f, true); }), 13);
  closeAll();
  EXPECT_EQ(contents("LINES.INC"), "count = ");
}

}  // namespace
}  // namespace sg::test
