// The console: the fit rule for text items on the display and when redirected.
#include <gtest/gtest.h>

#include <string>

#include "services/files/console.h"
#include "support/channel_test.h"

namespace sg::test {
namespace {

constexpr int kRedirected = 0;

// The progress line as the converter writes it, on a console of `columns`.
std::string progressLine(int columns, const std::string& name) {
  ConsoleCapture console(columns);
  writeText("Processing file: ", false);
  writeText(name, true);
  return console.text;
}

TEST(Console, AnItemThatDoesNotFitStartsANewLine) {
  const std::string name63(63, 'N');
  const std::string name64(64, 'N');
  const std::string name100(100, 'N');
  for (int columns : {kRedirected, 80}) {
    EXPECT_EQ(progressLine(columns, name63), "Processing file: " + name63 + "\r\n") << columns;
    EXPECT_EQ(progressLine(columns, name64), "Processing file: \r\n" + name64 + "\r\n") << columns;
    EXPECT_EQ(progressLine(columns, name100), "Processing file: \r\n" + name100 + "\r\n")
        << columns;
  }
  // The display is as wide as the terminal says, 80 when it says nothing.
  EXPECT_EQ(progressLine(40, std::string(23, 'N')),
            "Processing file: " + std::string(23, 'N') + "\r\n");
  EXPECT_EQ(progressLine(40, std::string(24, 'N')),
            "Processing file: \r\n" + std::string(24, 'N') + "\r\n");
  EXPECT_EQ(progressLine(ConsoleCapture::kNoColumns, name64),
            "Processing file: \r\n" + name64 + "\r\n");
  EXPECT_EQ(progressLine(ConsoleCapture::kNoColumns, name63),
            "Processing file: " + name63 + "\r\n");
}

TEST(Console, AnItemLongerThanALineFromItsStartGetsNoLineEnd) {
  ConsoleCapture console(80);
  writeText(std::string(200, 'x'), true);
  writeText("", true);
  EXPECT_EQ(console.text, std::string(200, 'x') + "\r\n\r\n");
}

// Each line reaches standard output in one request, so that runs sharing it (parallel
// conversions) never mix their lines; the text waits for its line end, or for the next
// writer of standard output to flush it.
TEST(Console, ALineGoesOutInOneRequest) {
  ConsoleCapture console(kRedirected);
  writeText("Processing file: ", false);
  EXPECT_EQ(console.writes, 0U);
  writeText("CAFFEINE", true);
  EXPECT_EQ(console.writes, 1U);
  EXPECT_EQ(console.text, "Processing file: CAFFEINE\r\n");
  writeText("half", false);
  flushConsole();
  EXPECT_EQ(console.writes, 2U);
  // More than the console holds goes out as it comes.
  writeText(std::string(2000, 'x'), true);
  EXPECT_EQ(console.text,
            "Processing file: CAFFEINE\r\nhalf\r\n" + std::string(2000, 'x') + "\r\n");
}

TEST(Console, TheColumnOnTheDisplayAndWhenRedirected) {
  {
    // After the last column of a row the cursor stands beyond it: any item moves on.
    ConsoleCapture display(80);
    writeText(std::string(80, 'x'), false);
    writeText("y", false);
    flushConsole();
    EXPECT_EQ(display.text, std::string(80, 'x') + "\r\ny");
    // A row wraps on the display by itself: 100 characters leave the cursor at 21, where
    // 60 more still fit, and then it stands beyond the row again.
    writeItemBytes(std::string(99, 'z'));
    writeText(std::string(60, 'w'), false);
    writeText("v", false);
    flushConsole();
    EXPECT_EQ(display.text, std::string(80, 'x') + "\r\ny" + std::string(99, 'z') +
                                std::string(60, 'w') + "\r\nv");
  }
  {
    // Redirected output has no rows: its column grows beyond the width, and then even an
    // empty item is preceded by a line end.
    ConsoleCapture redirected(kRedirected);
    writeItemBytes(std::string(99, 'z'));
    writeText("", false);
    flushConsole();
    EXPECT_EQ(redirected.text, std::string(99, 'z') + "\r\n");
  }
}

TEST(Console, InteractiveNeedsTerminalsOnBothSides) {
  {
    ConsoleCapture console(80, true);
    EXPECT_TRUE(consoleIsInteractive());
  }
  {
    ConsoleCapture console(80, false);
    EXPECT_FALSE(consoleIsInteractive());
  }
  {
    ConsoleCapture console(kRedirected, true);
    EXPECT_FALSE(consoleIsInteractive());
  }
}

TEST(Console, WriteFailuresAreDropped) {
  ConsoleCapture console(kRedirected);
  console.failWrites = true;
  EXPECT_EQ(raisedBy([] { writeText("lost", true); }), std::nullopt);
  console.failWrites = false;
  writeText("seen", true);
  EXPECT_EQ(console.text, "seen\r\n");
}

}  // namespace
}  // namespace sg::test
