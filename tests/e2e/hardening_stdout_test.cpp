// A standard output that is closed, or a pipe whose reader has gone, must not end the run
// before the include file is complete: the console text and the report are lost, the
// include file is as with a working standard output, and so is the exit status, but that
// a conversion that succeeded ends with 57 when its console text was lost (as --help).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "services/files/channels.h"
#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kMolecules = SPHERGEN_MOLECULES;

struct Outcome {
  int status = -1;
  std::string include;
  std::string data;
};

Outcome convertWith(const std::string& data, bool closeStdout, bool brokenPipeStdout) {
  TempDir dir;
  writeFile(dir.path / "MOL.dat", data);
  const RunResult run = runSphergen({.args = {"mol"},
                                     .dir = dir.path,
                                     .closeStdout = closeStdout,
                                     .brokenPipeStdout = brokenPipeStdout});
  Outcome outcome{run.exitStatus, "", readFile(dir.path / "MOL.dat")};
  if (fs::exists(dir.path / "MOL.inc")) outcome.include = readFile(dir.path / "MOL.inc");
  return outcome;
}

TEST(LostStandardOutput, TheIncludeFileIsCompletedAndTheStatusKept) {
  const std::string peptide = readFile(kMolecules / "PEPTIDE.dat");  // 48 blocks of data
  // The same atoms with an unreadable value after the 300th: RunError 6 there.
  std::size_t at = 0;
  for (int line = 0; line < 306; ++line) at = peptide.find("\r\n", at) + 2;
  const std::string overflowing =
      peptide.substr(0, at) + "atomlocation(1E400,0,0,0.1,0,0,0,1,\r\n" + peptide.substr(at);

  for (const std::string* data : {&peptide, &overflowing}) {
    const Outcome reference = convertWith(*data, false, false);
    ASSERT_EQ(reference.status, data == &peptide ? 0 : reportedNumber(ErrorCode::Overflow));
    ASSERT_GT(reference.include.size(), 20000u);
    for (const bool closed : {true, false}) {
      // Wine gives a closed descriptor's number to a file of its own, which the program
      // then meets as its standard output: only the broken pipe is Windows' own.
      if (closed && testingWindowsProgram()) continue;
      SCOPED_TRACE(std::string(closed ? "closed" : "broken pipe") +
                   (data == &peptide ? ", normal" : ", overflow"));
      const Outcome outcome = convertWith(*data, closed, !closed);
      // Not ended by SIGPIPE (141).
      EXPECT_EQ(outcome.status, reference.status == 0 && !closed
                                    ? reportedNumber(ErrorCode::DeviceIoError)
                                    : reference.status);
      EXPECT_EQ(outcome.include.size(), reference.include.size());
      EXPECT_TRUE(outcome.include == reference.include) << "the include file differs";
      EXPECT_TRUE(outcome.data == *data) << "the data file was changed";
    }
  }
}

// With standard input and output both closed at start, the data file and the include file
// would be opened on handles 0 and 1, and an error report written to standard output would
// land inside the include file.
TEST(LostStandardOutput, ClosedStandardHandlesAreNotTakenByTheFiles) {
  SKIP_UNLESS_LINUX_PROGRAM("Wine does not start without its standard descriptors");
  std::string data = "title\r\n";
  for (std::size_t i = 1; i <= kFileBlockSize / 50; ++i) {
    data += "atomlocation(" + std::to_string(i * 100) + ",0,0,0.1,0,0,0,1,\r\n";
  }
  data += "atomlocation(1E400,0,0,0.1,0,0,0,1,\r\n";
  const Outcome reference = convertWith(data, false, false);
  ASSERT_EQ(reference.status, reportedNumber(ErrorCode::Overflow));
  ASSERT_GT(reference.include.size(),
            kFileBlockSize);  // the report would come after the first block

  TempDir dir;
  writeFile(dir.path / "MOL.dat", data);
  const std::string command =
      "cd '" + dir.path.string() + "' && exec '" + sphergenBinary().string() + "' mol <&- >&-";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), reportedNumber(ErrorCode::Overflow));
  const std::string include = readFile(dir.path / "MOL.inc");
  EXPECT_EQ(include.find("Overflow"), std::string::npos) << include;
  EXPECT_TRUE(include == reference.include);
  EXPECT_TRUE(readFile(dir.path / "MOL.dat") == data);
}

TEST(LostStandardOutput, AMissingDataFileIsStillItsError) {
  for (const bool closed : {true, false}) {
    TempDir dir;
    const RunResult run = runSphergen(
        {.args = {"absent"}, .dir = dir.path, .closeStdout = closed, .brokenPipeStdout = !closed});
    EXPECT_EQ(run.exitStatus, reportedNumber(ErrorCode::FileNotFound))
        << (closed ? "closed" : "broken pipe");
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
}

}  // namespace
}  // namespace sg::test
