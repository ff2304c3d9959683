// The edges of the file layer, through the built binary on real files: an include file that
// is the data file by another name, names without a file name, and what stands behind a
// name where a file should be (a link loop, a socket, a dangling link).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>

#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

fs::path molecule(const char* name) { return fs::path(SPHERGEN_MOLECULES) / name; }

// The message of the report that ends `output`, or "" when there is none.
std::string reportedMessage(const std::string& output) {
  // A report counts only when it is the last thing in the output, because the pattern ends in $
  // after the final CR LF. The group excludes CR and LF, so the message is that one line without
  // the module and address. The regex is static, so it is built once for all calls.
  static const std::regex report(
      "\r\n([^\r\n]*) in module SPHERGEN at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$");
  std::smatch match;
  return std::regex_search(output, match, report) ? match[1].str() : std::string();
}

// Leaves a socket node at `path`: bind creates the node, and closing the descriptor does not
// remove it. The ASSERT leaves only this helper, so a caller carries on after a failed bind.
void makeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // std::string::copy writes no NUL; the zeroed address supplies it, which is why one byte is held
  // back. The path has to fit in what remains.
  path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

TEST(SameFile, TheDataFileIsNeverOverwrittenThroughALink) {
  const std::string peptide = readFile(molecule("PEPTIDE.dat"));
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;  // B.dat holds the peptide; then this
    const char* keeps;                          // the file that holds the peptide after it
  };
  // A relative link target is resolved from the folder that holds the link, so "B.dat" means the
  // file next to B.inc, wherever the test itself runs.
  const Case cases[] = {
      {"B.inc -> B.dat", [](const fs::path& d) { fs::create_symlink("B.dat", d / "B.inc"); },
       "B.dat"},
      {"B.inc a hard link",
       [](const fs::path& d) { fs::create_hard_link(d / "B.dat", d / "B.inc"); }, "B.dat"},
      {"B.dat -> B.inc",
       [](const fs::path& d) {
         // The rename comes first to free the name B.dat for the link. The peptide's bytes then
         // live in B.inc, so that is the file to compare afterwards.
         fs::rename(d / "B.dat", d / "B.inc");
         fs::create_symlink("B.inc", d / "B.dat");
       },
       "B.inc"},
      {"b.inc -> ../B.dat, found whatever its case",
       [](const fs::path& d) { fs::create_symlink(d / "B.dat", d / "b.inc"); }, "B.dat"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    writeFile(dir.path / "B.dat", peptide);
    c.make(dir.path);
    const RunResult run = runSphergen({.args = {"b"}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::FileAlreadyOpen)) << c.label;
    EXPECT_EQ(reportedMessage(run.output), "File already open") << c.label;
    // The address tells the two openings apart: 1000:0050 here, against 1000:0040 where the data
    // file's name is refused.
    EXPECT_TRUE(run.output.ends_with(" at address 1000:0050\r\n"))
        << c.label << run.output;  // the include file's opening
    // Compared inside EXPECT_TRUE so that a failure prints the label and not two whole files.
    EXPECT_TRUE(readFile(dir.path / c.keeps) == peptide) << c.label << ": the data file changed";
  }
}

TEST(SameFile, AnIncludeFileLinkedIntoAnotherFolderIsWrittenThrough) {
  TempDir dir;
  fs::copy_file(molecule("CAFFEINE.dat"), dir.path / "CAFFEINE.dat");
  const RunResult plain = runSphergen({.args = {"caffeine"}, .dir = dir.path});
  ASSERT_EQ(plain.exitStatus, 0);
  // The plain run's result is read before it is removed; the removal frees the name for the link.
  const std::string expected = readFile(dir.path / "CAFFEINE.inc");
  fs::remove(dir.path / "CAFFEINE.inc");
  fs::create_directory(dir.path / "scenes");
  writeFile(dir.path / "scenes" / "caffeine.inc", "an older include file, longer than none");
  fs::create_symlink("scenes/caffeine.inc", dir.path / "CAFFEINE.inc");
  const RunResult linked = runSphergen({.args = {"caffeine"}, .dir = dir.path});
  EXPECT_EQ(linked.exitStatus, 0) << linked.output;
  EXPECT_EQ(linked.output, plain.output);
  EXPECT_TRUE(readFile(dir.path / "scenes" / "caffeine.inc") == expected);
  // Still a link after the run: the program wrote to its target and did not put a regular file in
  // its place.
  EXPECT_TRUE(fs::is_symlink(dir.path / "CAFFEINE.inc"));
}

TEST(FileNames, ANameWithoutAFileNameIsABadFileName) {
  for (const char* typed : {"sub/", "sub\\", "c:", "C:sub/"}) {
    TempDir dir;
    fs::create_directory(dir.path / "sub");
    // Bait: if an empty name were accepted, adding the extension would give ".dat", which exists
    // here and in sub, and the run would not stop at the data file.
    writeFile(dir.path / ".dat", "atomlocation(150,-225,0,0.17,0,0,0,6,\r\n");
    writeFile(dir.path / "sub" / ".dat", "atomlocation(150,-225,0,0.17,0,0,0,6,\r\n");
    const RunResult run = runSphergen({.args = {typed}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::BadFileName)) << typed;
    EXPECT_EQ(reportedMessage(run.output), "Bad file name") << typed;
    EXPECT_TRUE(run.output.ends_with(" at address 1000:0040\r\n"))
        << typed << run.output;  // the first opening
    EXPECT_FALSE(fs::exists(dir.path / ".inc")) << typed;
    EXPECT_FALSE(fs::exists(dir.path / "sub" / ".inc")) << typed;
  }
}

TEST(FileNames, WhatStandsBehindANameWhereAFileShouldBe) {
  SKIP_UNLESS_LINUX_PROGRAM("link loops and sockets are POSIX file system nodes");
  struct Case {
    const char* label;
    std::function<void(const fs::path&)> make;
    ErrorCode code;
    const char* message;
  };
  const auto withData = [](const fs::path& d) {
    fs::copy_file(molecule("CAFFEINE.dat"), d / "T.dat");
  };
  // Two links that name each other, as in T.dat -> U.dat -> T.dat, so following either never
  // reaches a file. A link can be made before its target exists.
  const auto loop = [](const fs::path& d, const char* a, const char* b) {
    fs::create_symlink(b, d / a);
    fs::create_symlink(a, d / b);
  };
  const Case cases[] = {
      {"a data file in a link loop", [&](const fs::path& d) { loop(d, "T.dat", "U.dat"); },
       ErrorCode::PathFileAccessError, "Path/File access error"},
      {"a data file that is a socket", [](const fs::path& d) { makeSocket(d / "T.dat"); },
       ErrorCode::PathFileAccessError, "Path/File access error"},
      {"a data file that is a dangling link",
       [](const fs::path& d) { fs::create_symlink("gone.dat", d / "T.dat"); },
       ErrorCode::FileNotFound, "File not found"},
      {"an include file in a link loop",
       [&](const fs::path& d) {
         // The data file has to open first, or the run would stop with "File not found" before it
         // tried the include file.
         withData(d);
         loop(d, "T.inc", "U.inc");
       },
       ErrorCode::PathFileAccessError, "Path/File access error"},
      {"an include file that is a socket",
       [&](const fs::path& d) {
         withData(d);
         makeSocket(d / "T.inc");
       },
       ErrorCode::PathFileAccessError, "Path/File access error"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    c.make(dir.path);
    const RunResult run = runSphergen({.args = {"t"}, .dir = dir.path});
    EXPECT_EQ(run.exitStatus, reportedNumber(c.code)) << c.label;
    EXPECT_EQ(reportedMessage(run.output), c.message) << c.label;
  }
}

}  // namespace
}  // namespace sg::test
