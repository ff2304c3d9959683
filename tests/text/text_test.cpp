/*
 * Checks the text helpers at their edges: empty input, the length limit, blanks against tabs,
 * bytes beyond ASCII, fixed widths and the command line's tail. Most expectations are literal
 * pairs, some in tables walked by a loop, and the failing calls go through raisedBy, which turns
 * the RunError into a code to compare.
 */
#include "services/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_error.h"

namespace sg {
namespace {

TEST(FindText, EdgeResults) {
  struct Case {
    std::string text, pattern;
    int start, expected;
  };
  // Positions count from 1 at the start of the text, whatever the start: "x,y," searched from 3
  // gives 4. 0 means not found, also for a start past the end. An empty pattern is found at the
  // start, except in an empty text.
  const std::vector<Case> cases{
      {"", "atomlocation(", 1, 0},
      {"atomlocation(1,", "atomlocation(", 1, 1},
      {"TEST", ".", 1, 0},
      {"TEST.DAT", ".", 1, 5},
      {"", "", 1, 0},
      {"TEST", "", 1, 1},
      {"AB", "ABC", 1, 0},
      {"abcABC", "ABC", 1, 4},
      {"x,y,", ",", 3, 4},
      {"x,y", ",", 4, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findText(c.text, c.pattern, c.start), c.expected) << c.text << " / " << c.pattern;
  }
  EXPECT_EQ(raisedBy([] { findText("abc", "b", 0); }), ErrorCode::IllegalFunctionCall);
}

TEST(JoinText, LengthLimit) {
  EXPECT_EQ(joinText("TEST", ".dat"), "TEST.dat");
  EXPECT_EQ(joinText("", ""), "");
  // 16384 + 16383 = 32767 is the longest result allowed; one character more raises the error.
  const std::string half(16384, 'a');
  EXPECT_EQ(joinText(half, std::string(16383, 'b')).size(), 32767U);
  EXPECT_EQ(raisedBy([&] { joinText(half, half); }), ErrorCode::IllegalFunctionCall);
}

TEST(TrimAndCase, BlanksOnlyAndAsciiLettersOnly) {
  EXPECT_EQ(trimLeft(" 10"), "10");
  EXPECT_EQ(trimRight("TEST  "), "TEST");
  EXPECT_EQ(trimLeft("   "), "");
  EXPECT_EQ(trimRight(""), "");
  // A tab is no blank, so it also shields the blanks behind it.
  EXPECT_EQ(trimLeft("\tA "), "\tA ");
  EXPECT_EQ(trimRight(" A\t"), " A\t");
  EXPECT_EQ(upperCase("test.dat"), "TEST.DAT");
  // '{' comes right after 'z' in ASCII, so it tests the end of the letter range.
  EXPECT_EQ(upperCase("a\\1z{\xe4"), "A\\1Z{\xe4");
  EXPECT_TRUE(sameText("AB", "AB"));
  EXPECT_FALSE(sameText("AB", "AB "));
}

TEST(FixedText, HoldsExactlyItsWidth) {
  FixedText<5> version;
  setFixed(version, "A0.10");
  EXPECT_EQ(fixedToText(version), "A0.10");
  // Reuses the variable, so the blanks must overwrite what "A0.10" left there.
  setFixed(version, "AB");
  EXPECT_EQ(fixedToText(version), "AB   ");
  setFixed(version, "ABCDEFG");
  EXPECT_EQ(fixedToText(version), "ABCDE");
}

TEST(CommandTail, SkipsLeadingBlanksStopsAtCrOrNulAndUpperCases) {
  struct Case {
    std::string rest;  // what follows the program's name
    std::string expected;
  };
  // The case with a NUL gives its length, 5, because a plain literal would end at the NUL.
  const std::vector<Case> cases{
      {"", ""},
      {"  test ", "TEST "},
      {" my  model", "MY  MODEL"},
      {"\tx", "\tX"},
      {"ab\rcd", "AB"},
      {std::string("ab\0cd", 5), "AB"},
      {"dir/Sub\\\xe4x", "DIR/SUB\\\xe4X"},
  };
  for (const Case& c : cases) EXPECT_EQ(tailOfCommandLine(c.rest), c.expected);
}

TEST(CommandTail, JoinsArgumentsWithSingleBlanks) {
#ifdef _WIN32
  GTEST_SKIP() << "only a POSIX system hands over separate arguments: on Windows the tail is "
                  "the process's own command line";
#endif
  struct Case {
    std::vector<const char*> argv;
    std::string expected;
  };
  // The program's name is left out. The empty argument gives " x" when joined, and its leading
  // blank is then skipped.
  const std::vector<Case> cases{
      {{"sphergen"}, ""},
      {{"sphergen", "  test "}, "TEST "},
      {{"sphergen", "my", "model"}, "MY MODEL"},
      {{"sphergen", "", "x"}, "X"},
      {{"sphergen", "a\tb"}, "A\tB"},
      {{"sphergen", "ab\rcd"}, "AB"},
      {{"sphergen", "dir/Sub\\\xe4x"}, "DIR/SUB\\\xe4X"},
  };
  for (const Case& c : cases) {
    // The arrays have no closing null pointer, so the count alone bounds them.
    EXPECT_EQ(commandTail(static_cast<int>(c.argv.size()), c.argv.data()), c.expected);
  }
}

}  // namespace
}  // namespace sg
