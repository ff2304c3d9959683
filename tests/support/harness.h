// Runs the built sphergen binary (or another program) as its users do: in a directory of
// its own, with real files, a pipe or a pseudo-terminal for its console, and its exit status.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sg::test {

// A fresh directory under the system's temporary directory, removed with everything in it.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

struct RunOptions {
  std::vector<std::string> args;  // the arguments after the program's name
  std::filesystem::path dir;      // working directory of the run
  bool pty = false;               // console on a pseudo-terminal (stdin and stdout)
  unsigned short ptyColumns = 80;
  std::string ptyInput;           // typed into the terminal ...
  std::string ptySendAfter;       // ... once this text has appeared (at once if empty)
  bool dropPrivileges = false;    // run as nobody when the tests run as root
  long fileSizeLimit = -1;        // RLIMIT_FSIZE for the run, in bytes (-1: none)
  long addressSpaceLimit = -1;    // RLIMIT_AS for the run, in bytes (-1: none)
  bool stdinFromDevNull = true;   // otherwise stdin is a pipe that is closed at once
  bool closeStdout = false;       // start with standard output closed
  bool brokenPipeStdout = false;  // standard output is a pipe whose reader has gone
  // Changes to the test's own environment for the run: "NAME=value" sets NAME, "NAME"
  // removes it.
  std::vector<std::string> environment;
};

struct RunResult {
  int exitStatus = -1;  // the exit status, or 128 + signal number
  std::string output;   // what reached standard output (with a pty: the terminal's text)
  std::string errors;   // what reached standard error (empty with a pty)
};

RunResult runSphergen(const RunOptions& options);

// The same for `program` (a path to it), with the arguments options.args.
RunResult runProgram(const std::filesystem::path& program, const RunOptions& options);

// The binary under test: the build's own, or the program that SPHERGEN_UNDER_TEST names (a
// script that runs the Windows build under Wine, from scripts/windows-check.sh).
std::filesystem::path sphergenBinary();

// The same for another program: `built`, or the program that the environment variable
// `variable` names (SPHERGEN_IMPORT_UNDER_TEST: the Windows importer under Wine).
std::filesystem::path programUnderTest(const char* variable, const std::filesystem::path& built);

// Whether the program under test is the Windows build (SPHERGEN_UNDER_TEST_SYSTEM=windows).
bool testingWindowsProgram();

// The drive that holds the test's directories, as the program under test names it: C: for
// the Linux build (its only drive), Z: for the Windows build under Wine (the root of the
// file system).
std::string currentDrive();

// Ends a test that only Linux can run (permissions as root, FIFOs, /proc, terminals, ...)
// as skipped, saying why, when the program under test is the Windows build.
#define SKIP_UNLESS_LINUX_PROGRAM(why) \
  if (::sg::test::testingWindowsProgram()) GTEST_SKIP() << "only Linux can run this: " << why

std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// "a\nb" -> "a\r\nb": fixtures are kept readable in the sources, with LF line ends.
std::string withCrLf(std::string_view text);

}  // namespace sg::test
