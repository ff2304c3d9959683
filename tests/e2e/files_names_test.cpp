// The names a conversion is given, through the built binary: which files and devices they
// open, and the RunError of each refused one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const std::string kAtomLine = "atomlocation(150,-225,0,0.17,0,0,0,6,\r\n";

// The message of the report that ends `output`, or "" when there is none.
std::string reportedMessage(const std::string& output) {
  static const std::regex report(
      "\r\n([^\r\n]*) in module SPHERGEN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  std::smatch match;
  return std::regex_search(output, match, report) ? match[1].str() : std::string();
}

struct Refusal {
  std::string typed;
  ErrorCode code;  // the run exits with its number
  std::string message;
};

TEST(FileNames, RefusedNamesStopTheRunAfterTheProgressLine) {
  const Refusal cases[] = {
      {"test", ErrorCode::FileNotFound, "File not found"},  // no data file
      {"nodir/test", ErrorCode::PathNotFound, "Path not found"},
      {"BENZENEDI", ErrorCode::BadFileName, "Bad file name"},  // nine characters
      {"TE\tST", ErrorCode::BadFileName, "Bad file name"},
      {"TE*ST", ErrorCode::BadFileName, "Bad file name"},
      {"TE?ST", ErrorCode::BadFileName, "Bad file name"},
      {"TE+ST", ErrorCode::BadFileName, "Bad file name"},
      {"TE<ST", ErrorCode::BadFileName, "Bad file name"},
      {"TE|ST", ErrorCode::BadFileName, "Bad file name"},
      {"TE;ST", ErrorCode::BadFileName, "Bad file name"},
      {"D:TEST", ErrorCode::DeviceUnavailable, "Device unavailable"},  // the only drive is C:
      {"PIPE:", ErrorCode::DeviceUnavailable, "Device unavailable"},
      {"SCRN:", ErrorCode::BadFileMode, "Bad file mode"},  // not for reading
      {"CONS:", ErrorCode::BadFileMode, "Bad file mode"},
      {"LPT1:", ErrorCode::BadFileMode, "Bad file mode"},
      // The keyboard opens; the include file cannot.
      {"KYBD:", ErrorCode::BadFileMode, "Bad file mode"},
  };
  for (const Refusal& c : cases) {
    TempDir dir;
    const RunResult run = runSphergen({.args = {c.typed}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, reportedNumber(c.code)) << c.typed;
    EXPECT_EQ(reportedMessage(run.output), c.message) << c.typed;
    EXPECT_TRUE(run.output.starts_with("Processing file: ")) << c.typed;
    EXPECT_TRUE(fs::is_empty(dir.path)) << c.typed << ": no file may be created";
  }
}

TEST(FileNames, TheDataFileAndItsDirectoryAreFoundWhateverTheirCase) {
  TempDir dir;
  fs::create_directory(dir.path / "molecules");
  writeFile(dir.path / "molecules" / "benzene.dat", kAtomLine);
  writeFile(dir.path / "test.dat", kAtomLine);
  for (const std::string& typed : {std::string("test"), std::string("molecules/benzene"),
                                   currentDrive() + "molecules\\benzene"}) {
    const RunResult run = runSphergen({.args = {typed}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 0) << typed << run.output;
  }
  // A new include file is named as the driver names it.
  EXPECT_TRUE(fs::exists(dir.path / "TEST.inc"));
  EXPECT_TRUE(fs::exists(dir.path / "molecules" / "BENZENE.inc"));
  const std::string converted = readFile(dir.path / "TEST.inc");
  EXPECT_NE(converted.find("texture { molo1 }"), std::string::npos);
  EXPECT_NE(readFile(dir.path / "molecules" / "BENZENE.inc").find("texture { molo1 }"),
            std::string::npos);
  // An existing one, of any case, is overwritten; none of its old bytes remain.
  writeFile(dir.path / "test.inc", std::string(5000, 'o'));
  fs::remove(dir.path / "TEST.inc");
  EXPECT_EQ(runSphergen({.args = {"Test"}, .dir = dir.path}).exitStatus, 0);
  EXPECT_FALSE(fs::exists(dir.path / "TEST.inc"));
  EXPECT_EQ(readFile(dir.path / "test.inc"), converted);
}

TEST(FileNames, TheNullDeviceDeliversNothingAndSwallowsEverything) {
  TempDir dir;
  // Whether a device name in a directory that is not there is the device is the system's
  // decision; Wine wants the directory.
  if (testingWindowsProgram()) fs::create_directory(dir.path / "sub");
  for (const char* typed : {"NUL", "nul", "sub/nul"}) {
    const RunResult run = runSphergen({.args = {typed}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, 0) << typed;
    EXPECT_EQ(run.output, "Processing file: " +
                              std::string(typed == std::string("sub/nul") ? "SUB/NUL" : "NUL") +
                              "\r\n");
  }
  if (testingWindowsProgram()) fs::remove(dir.path / "sub");
  EXPECT_TRUE(fs::is_empty(dir.path));
}

// A name beyond ASCII reaches the file as it is: in UTF-8 on Linux, through the system's
// wide-character calls on Windows (where Wine passes the arguments on from UTF-8).
TEST(FileNames, ANameBeyondAsciiIsKept) {
  TempDir dir;
  const std::string typed = "k\xc3\xa4se";  // "käse": a to z are taken in upper case only
  writeFile(dir.path / (typed + ".dat"), kAtomLine);
  const RunResult run =
      runSphergen({.args = {typed}, .dir = dir.path, .environment = {"LC_ALL=C.UTF-8"}});
  EXPECT_EQ(run.exitStatus, 0) << run.errors;
  EXPECT_EQ(run.output, "Processing file: K\xc3\xa4SE\r\n");
  EXPECT_NE(readFile(dir.path / "K\xc3\xa4SE.inc").find("texture { molo1 }"), std::string::npos);
}

// Permission bits do not stop root, so these run as an unprivileged user.
TEST(FileNames, AccessDeniedIsPathFileAccessError) {
  SKIP_UNLESS_LINUX_PROGRAM("permission bits, tested as an unprivileged user when run as root");
  {
    TempDir dir;
    writeFile(dir.path / "TEST.dat", kAtomLine);
    fs::permissions(dir.path / "TEST.dat", fs::perms::none);
    const RunResult run = runSphergen({.args = {"test"}, .dir = dir.path, .dropPrivileges = true});
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::PathFileAccessError));
    EXPECT_EQ(reportedMessage(run.output), "Path/File access error");
    EXPECT_FALSE(fs::exists(dir.path / "TEST.inc"));
  }
  {
    TempDir dir;
    writeFile(dir.path / "TEST.dat", kAtomLine);
    writeFile(dir.path / "TEST.inc", "old contents");
    fs::permissions(dir.path / "TEST.inc",
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const RunResult run = runSphergen({.args = {"test"}, .dir = dir.path, .dropPrivileges = true});
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::PathFileAccessError));
    EXPECT_EQ(reportedMessage(run.output), "Path/File access error");
    EXPECT_EQ(readFile(dir.path / "TEST.inc"), "old contents");
  }
}

}  // namespace
}  // namespace sg::test
