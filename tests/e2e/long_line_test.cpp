// A data-file line too long to be a line (32,767 characters or more), where the converter's
// reader finds it whole in the block in hand: the run stops with error 5 at that line, as
// it does wherever the line lies, and the include file holds what came before it.
#include <gtest/gtest.h>

#include <string>

#include "e2e/support/harness.h"
#include "services/files/channels.h"

namespace sg::test {
namespace {

std::string atomLine(int i) {
  return "atomlocation(" + std::to_string(i * 10) + ",-225," + std::to_string(i) + ",0.17,0,0,0," +
         std::to_string(i % 3 + 1) + ",";
}

struct Conversion {
  RunResult run;
  std::string include;
};

Conversion convert(const std::string& data) {
  TempDir dir;
  writeFile(dir.path / "LONG.dat", data);
  Conversion result;
  result.run = runSphergen({.args = {"long"}, .dir = dir.path});
  result.include = readFile(dir.path / "LONG.inc");
  return result;
}

TEST(LongLine, StopsTheRunWhereverItLies) {
  std::string before = "a molecule\r\n";
  for (int i = 1; i <= 3; ++i) before += atomLine(i) + "\r\n";
  const std::string after = atomLine(4) + "\r\n";
  // The include file up to the three atoms' objects: the header, an empty line, three lines.
  const Conversion three = convert(before);
  ASSERT_EQ(three.run.exitStatus, 0);
  std::size_t end = 0;
  for (int line = 0; line < 5; ++line) end = three.include.find("\r\n", end) + 2;
  const std::string objects = three.include.substr(0, end);
  ASSERT_EQ(objects.find("//"), 0u);
  ASSERT_EQ(objects.find("//", 2), std::string::npos);  // no summary line among them

  // An atom line padded with blanks to `length` characters, whole in the first block (up
  // to the one whose line end ends it), across its end, and one of 32,766 characters.
  const std::size_t room = kFileBlockSize - before.size() - 2;
  for (const std::size_t length : {std::size_t{32766}, std::size_t{32767}, std::size_t{50000}, room,
                                   room + 1, 3 * kFileBlockSize}) {
    SCOPED_TRACE(length);
    const std::string padded = atomLine(9) + std::string(length - atomLine(9).size(), ' ');
    const Conversion run = convert(before + padded + "\r\n" + after);
    if (length == 32766) {
      // The longest line there may be: an atom like any other.
      EXPECT_EQ(run.run.exitStatus, 0);
      EXPECT_EQ(run.include, convert(before + atomLine(9) + "\r\n" + after).include);
      continue;
    }
    EXPECT_EQ(run.run.exitStatus, 5);
    EXPECT_EQ(run.run.output,
              "Processing file: LONG\r\n\r\nIllegal function call in module SPHERGEN at address 1000:0070\r\n");
    EXPECT_TRUE(run.include == objects) << run.include.size() << " bytes";
  }
}

}  // namespace
}  // namespace sg::test
