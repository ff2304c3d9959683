// Whole conversions, run in this process, that fail in the file layer: the line on standard
// error names the files as the user typed them (upper-cased by the command line), as they
// were found on disk, and the system's reason.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "services/files/testing/os_faults.h"
#include "support/harness.h"
#include "support/in_process.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const std::string kAtomLine = "atomlocation(150,-225,0,0.17,0,0,0,6,\r\n";

struct Noted {
  int status;
  std::string text;
};

Noted runNoting(const fs::path& dir, const std::string& typed,
                const std::vector<OsFault>& faults = {}) {
  OsFaultScope scope(faults);
  const InProcessRun run = runInProcess(dir, {typed});
  return {run.status, run.errors};
}

TEST(FailureNotes, NameTheFileAndTheReason) {
  {
    TempDir dir;
    fs::create_directory(dir.path / "examples");
    const Noted noted = runNoting(dir.path, "examples/missing");
    EXPECT_EQ(noted.status, reportedNumber(ErrorCode::FileNotFound));
    EXPECT_EQ(
        noted.text,
        "sphergen: cannot open EXAMPLES/MISSING.dat for reading: No such file or directory (error 53)\n");
  }
  {
    TempDir dir;
    writeFile(dir.path / "test.dat", kAtomLine);
    writeFile(dir.path / "test.inc", "read-only");
    const Noted noted = runNoting(dir.path, "test",
                                  {{OsCallKind::OpenWrite, 1, OsStatus::AccessDenied, -1, EACCES}});
    EXPECT_EQ(noted.status, reportedNumber(ErrorCode::PathFileAccessError));
    EXPECT_EQ(
        noted.text,
        "sphergen: cannot open TEST.inc (found as test.inc) for writing: Permission denied (error 75)\n");
  }
  {
    TempDir dir;
    writeFile(dir.path / "TEST.dat", kAtomLine);
    // Every write fails: those of the console are dropped, the include file's stops the run.
    const Noted noted =
        runNoting(dir.path, "test", {{OsCallKind::Write, 0, OsStatus::NoSpace, -1, ENOSPC}});
    EXPECT_EQ(noted.status, reportedNumber(ErrorCode::DiskFull));
    // With one atom, the include file's one block goes out as the files are closed.
    EXPECT_EQ(
        noted.text,
        "sphergen: closing the files: cannot write TEST.inc: No space left on device (error 61)\n");
  }
  {
    TempDir dir;
    writeFile(dir.path / "B.dat", kAtomLine);
    fs::create_symlink("B.dat", dir.path / "B.inc");
    const Noted noted = runNoting(dir.path, "b");
    EXPECT_EQ(noted.status, reportedNumber(ErrorCode::FileAlreadyOpen));
    EXPECT_EQ(
        noted.text,
        "sphergen: cannot open B.inc for writing: it is the same file as B.dat, which is open for reading (error 55)\n");
    EXPECT_EQ(readFile(dir.path / "B.dat"), kAtomLine);
  }
  {
    TempDir dir;
    const Noted noted = runNoting(dir.path, "sub/");
    EXPECT_EQ(noted.status, reportedNumber(ErrorCode::BadFileName));
    EXPECT_EQ(
        noted.text,
        "sphergen: cannot open SUB/.dat for reading: there is no file name before \".dat\" (error 64)\n");
  }
}

}  // namespace
}  // namespace sg::test
