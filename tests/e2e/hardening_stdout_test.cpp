// A standard output that is closed, or a pipe whose reader has gone, must not end the run
// before the include file is complete: the console text and the report are lost, the
// include file and the exit status are as with a working standard output.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/support/harness.h"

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
  const RunResult run = runSphergen(
      {.args = {"mol"}, .dir = dir.path, .closeStdout = closeStdout, .brokenPipeStdout = brokenPipeStdout});
  Outcome outcome{run.exitStatus, "", readFile(dir.path / "MOL.dat")};
  if (fs::exists(dir.path / "MOL.inc")) outcome.include = readFile(dir.path / "MOL.inc");
  return outcome;
}

TEST(LostStandardOutput, TheIncludeFileIsCompletedAndTheStatusKept) {
  const std::string peptide = readFile(kMolecules / "PEPTIDE.dat");  // 48 blocks of data
  // The same atoms with an unreadable value after the 300th: RunError 6 there.
  std::size_t at = 0;
  for (int line = 0; line < 306; ++line) at = peptide.find("\r\n", at) + 2;
  const std::string overflowing = peptide.substr(0, at) + "atomlocation(1E400,0,0,0.1,0,0,0,1,\r\n" + peptide.substr(at);

  for (const std::string* data : {&peptide, &overflowing}) {
    const Outcome reference = convertWith(*data, false, false);
    ASSERT_EQ(reference.status, data == &peptide ? 0 : 6);
    ASSERT_GT(reference.include.size(), 20000u);
    for (const bool closed : {true, false}) {
      SCOPED_TRACE(std::string(closed ? "closed" : "broken pipe") + (data == &peptide ? ", normal" : ", overflow"));
      const Outcome outcome = convertWith(*data, closed, !closed);
      EXPECT_EQ(outcome.status, reference.status);  // not ended by SIGPIPE (141)
      EXPECT_EQ(outcome.include.size(), reference.include.size());
      EXPECT_TRUE(outcome.include == reference.include) << "the include file differs";
      EXPECT_TRUE(outcome.data == *data) << "the data file was changed";
    }
  }
}

TEST(LostStandardOutput, AMissingDataFileIsStillItsError) {
  for (const bool closed : {true, false}) {
    TempDir dir;
    const RunResult run = runSphergen(
        {.args = {"absent"}, .dir = dir.path, .closeStdout = closed, .brokenPipeStdout = !closed});
    EXPECT_EQ(run.exitStatus, 53) << (closed ? "closed" : "broken pipe");
    EXPECT_TRUE(fs::is_empty(dir.path));
  }
}

}  // namespace
}  // namespace sg::test
