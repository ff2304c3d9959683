// The console through the built binary: the fit rule on a terminal, the key prompt after
// a RunError, and a standard output that is redirected, closed or broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const std::string kAtomLine = "atomlocation(150,-225,0,0.17,0,0,0,6,\r\n";
const std::string kPrompt = "Hit any key to return to system";

// The terminal's text without its CRs (the terminal adds its own to each LF).
std::string withoutCr(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
  return text;
}

// A data file under `name` (components separated by "/"), directories included.
void putDataFile(const fs::path& dir, const std::string& name) {
  const fs::path file = dir / (name + ".dat");
  fs::create_directories(file.parent_path());
  writeFile(file, kAtomLine);
}

TEST(Console, ANameThatDoesNotFitAfterTheProgressTextStartsANewLine) {
  SKIP_UNLESS_LINUX_PROGRAM(
      "a pseudo-terminal under Wine is Wine's console, which draws with escape sequences");
  // Eight components: 63 characters fit into 80 columns after "Processing file: " (17),
  // 64 do not.
  const std::string name63 = "ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG/ABCDEFG";
  const std::string name64 = name63 + "H";
  ASSERT_EQ(name63.size(), 63u);
  for (const std::string& name : {name63, name64}) {
    TempDir dir;
    putDataFile(dir.path, name);
    const RunResult run =
        runSphergen({.args = {name}, .dir = dir.path, .pty = true, .ptyColumns = 80});
    EXPECT_EQ(run.exitStatus, 0) << run.output;
    const std::string expected =
        name.size() == 63 ? "Processing file: " + name + "\n" : "Processing file: \n" + name + "\n";
    EXPECT_EQ(withoutCr(run.output), expected);
  }
  // A terminal of 40 columns takes 23 characters after the progress text, not 24.
  TempDir dir;
  putDataFile(dir.path, "ABCDEFG/ABCDEFG/ABCDEFGH");
  const RunResult narrow = runSphergen(
      {.args = {"ABCDEFG/ABCDEFG/ABCDEFGH"}, .dir = dir.path, .pty = true, .ptyColumns = 40});
  EXPECT_EQ(withoutCr(narrow.output), "Processing file: \nABCDEFG/ABCDEFG/ABCDEFGH\n");
}

TEST(Console, AfterARunErrorTheTerminalWaitsForOneKey) {
  SKIP_UNLESS_LINUX_PROGRAM(
      "a pseudo-terminal under Wine is Wine's console, which draws with escape sequences");
  TempDir dir;
  const RunResult run = runSphergen({.args = {"missing"},
                                     .dir = dir.path,
                                     .pty = true,
                                     .ptyInput = "k",
                                     .ptySendAfter = kPrompt});
  EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::FileNotFound));
  // Standard error's line stands between the report and the prompt.
  static const std::regex shown(
      "Processing file: MISSING\n\nFile not found in module SPHERGEN at address "
      "[0-9A-F]{4}:[0-9A-F]{4}\nsphergen: [^\n]+ \\(error 53\\)\n"
      "\nHit any key to return to system\n");
  EXPECT_TRUE(std::regex_match(withoutCr(run.output), shown))
      << run.output;  // the key is not echoed

  // Redirected, the report is all: no prompt and no wait.
  const RunResult redirected = runSphergen({.args = {"missing"}, .dir = dir.path});
  EXPECT_EQ(redirected.exitStatus, reportedNumber(ErrorCode::FileNotFound));
  EXPECT_EQ(redirected.output.find(kPrompt), std::string::npos);
}

TEST(Console, CtrlCStillEndsTheWaitForAKey) {
  SKIP_UNLESS_LINUX_PROGRAM(
      "a pseudo-terminal under Wine is Wine's console, which draws with escape sequences");
  TempDir dir;
  const RunResult run = runSphergen({.args = {"missing"},
                                     .dir = dir.path,
                                     .pty = true,
                                     .ptyInput = "\x03",
                                     .ptySendAfter = kPrompt});
  EXPECT_EQ(run.exitStatus, 128 + 2);  // SIGINT
}

// The console text that a broken pipe loses is told on standard error, and the status is
// 57 (Device I/O error), as for --help; a closed standard output is the null device.
TEST(Console, AClosedOrBrokenStandardOutputDoesNotStopTheConversion) {
  TempDir reference;
  writeFile(reference.path / "TEST.dat", kAtomLine);
  ASSERT_EQ(runSphergen({.args = {"test"}, .dir = reference.path}).exitStatus, 0);
  const std::string expected = readFile(reference.path / "TEST.inc");
  for (const bool closed : {true, false}) {
    // Wine gives a closed descriptor's number to a file of its own, which the program then
    // meets as its standard output: only the broken pipe is Windows' own.
    if (closed && testingWindowsProgram()) continue;
    TempDir dir;
    writeFile(dir.path / "TEST.dat", kAtomLine);
    const RunResult run = runSphergen(
        {.args = {"test"}, .dir = dir.path, .closeStdout = closed, .brokenPipeStdout = !closed});
    EXPECT_EQ(run.exitStatus, closed ? 0 : reportedNumber(ErrorCode::DeviceIoError)) << closed;
    if (testingWindowsProgram() && !closed) {  // the reason in Windows' words
      EXPECT_TRUE(run.errors.starts_with("sphergen: cannot write to standard output: ") &&
                  run.errors.ends_with(" (error 57)\n"))
          << run.errors;
    } else {
      EXPECT_EQ(run.errors, closed ? ""
                                   : "sphergen: cannot write to standard output: Broken pipe "
                                     "(error 57)\n");
    }
    EXPECT_EQ(readFile(dir.path / "TEST.inc"), expected) << closed;
  }
}

}  // namespace
}  // namespace sg::test
