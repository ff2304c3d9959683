// The converter on a large data file with its include file written by a thread beside the
// converting one and on one thread (SPHERGEN_THREADS=1): the same include file, console
// text, standard error and exit status, byte for byte; and on one thread when the second
// thread's memory cannot be had.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

const fs::path kMolecules = SPHERGEN_MOLECULES;

struct Converted {
  RunResult run;
  std::string include;  // "<none>" when no include file was written
};

Converted convertWith(const std::string& data, const std::vector<std::string>& environment,
                      long addressSpaceLimit = -1) {
  TempDir dir;
  writeFile(dir.path / "BIG.dat", data);
  Converted result;
  result.run = runSphergen({.args = {"big"},
                            .dir = dir.path,
                            .addressSpaceLimit = addressSpaceLimit,
                            .environment = environment});
  const fs::path include = dir.path / "BIG.inc";
  result.include = fs::exists(include) ? readFile(include) : "<none>";
  EXPECT_EQ(readFile(dir.path / "BIG.dat"), data);
  return result;
}

// The run on one thread, then with the default number of threads and with four.
Converted expectSameOnEveryThreadCount(const std::string& data) {
  const Converted single = convertWith(data, {"SPHERGEN_THREADS=1"});
  for (const std::vector<std::string>& environment : {std::vector<std::string>{"SPHERGEN_THREADS"},
                                                      {"SPHERGEN_THREADS=2"},
                                                      {"SPHERGEN_THREADS=4"}}) {
    SCOPED_TRACE(environment.front());
    const Converted threaded = convertWith(data, environment);
    EXPECT_EQ(threaded.run.exitStatus, single.run.exitStatus);
    EXPECT_EQ(threaded.run.output, single.run.output);
    EXPECT_EQ(threaded.run.errors, single.run.errors);
    EXPECT_EQ(threaded.include.size(), single.include.size());
    EXPECT_TRUE(threaded.include == single.include) << "the include files differ";
  }
  return single;
}

// About 200,000 atom lines: the protein's lines over and over.
std::vector<std::string> manyAtomLines() {
  const std::string protein = readFile(kMolecules / "PROTEIN.dat");
  std::vector<std::string> lines;
  for (std::size_t count = 0; count < 200000;) {
    for (std::size_t start = 0, end; (end = protein.find("\r\n", start)) != std::string::npos;
         start = end + 2) {
      lines.push_back(protein.substr(start, end - start + 2));
      count += lines.back().starts_with("atomlocation(");
    }
  }
  return lines;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string data;
  for (const std::string& line : lines) data += line;
  return data;
}

TEST(Threads, ALargeMoleculeConvertsTheSameOnOneThreadAndOnMany) {
  const Converted single = expectSameOnEveryThreadCount(joined(manyAtomLines()));
  EXPECT_EQ(single.run.exitStatus, 0);
  EXPECT_EQ(single.run.output, "Processing file: BIG\r\n");
  EXPECT_GT(single.include.size(), 200000u * 60);
}

TEST(Threads, AFailingLineNearTheEndStopsTheRunTheSameWay) {
  std::vector<std::string> lines = manyAtomLines();
  lines.insert(lines.end() - 100, "atomlocation(1E400,0,0,0.1,0,0,0,1,\r\n");
  const Converted single = expectSameOnEveryThreadCount(joined(lines));
  EXPECT_EQ(single.run.exitStatus, reportedNumber(ErrorCode::Overflow));
  EXPECT_EQ(single.run.output,
            "Processing file: BIG\r\n\r\nOverflow in module SPHERGEN at address 1200:0011\r\n");
  EXPECT_EQ(
      single.run.errors,
      "sphergen: BIG.dat line " + std::to_string(lines.size() - 100) +
          ", value 1 of the atom: the number is too large: beyond ±3.4 × 10^40, which scaled by 0.01 is beyond ±3.4 × 10^38 (error 6)\n");
}

// The second thread's stack and slots do not fit in a few megabytes of address space: the
// run goes on one thread, and converts the file as it does there.
TEST(Threads, ThreadsThatCannotHaveTheirMemoryGiveWayToOneThread) {
  SKIP_UNLESS_LINUX_PROGRAM("an address-space limit (ulimit -v) stops Wine itself from starting");
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "a sanitizer's shadow memory alone exceeds the address-space limit";
#endif
  std::string data = joined(manyAtomLines());
  data.resize(data.rfind("\r\n", 5 * 1024 * 1024) + 2);  // over 4 MiB, within the lines
  const Converted single = convertWith(data, {"SPHERGEN_THREADS=1"});
  ASSERT_EQ(single.run.exitStatus, 0);
  for (const long megabytes : {6, 8, 10}) {
    SCOPED_TRACE(std::to_string(megabytes) + " MB");
    const Converted limited = convertWith(data, {"SPHERGEN_THREADS=64"}, megabytes * 1000 * 1000);
    EXPECT_EQ(limited.run.exitStatus, 0);
    EXPECT_EQ(limited.run.output, single.run.output);
    EXPECT_EQ(limited.run.errors, "");
    EXPECT_TRUE(limited.include == single.include) << "the include files differ";
  }
}

}  // namespace
}  // namespace sg::test
