// What the converter reads from a data file and what reaches the include file, through the
// built binary: the line rules, byte 26, NULs, the line limit and a medium that fills up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "services/files/channels.h"
#include "support/harness.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

std::string atomLine(int i) {
  return "atomlocation(" + std::to_string(i * 10) + ",-225," + std::to_string(i) + ",0.17,0,0,0," +
         std::to_string(i % 3 + 1) + ",";
}

struct Conversion {
  RunResult run;
  std::string include;  // "<none>" when no include file was written
};

Conversion convert(const std::string& data, long fileSizeLimit = -1) {
  TempDir dir;
  writeFile(dir.path / "TEST.dat", data);
  Conversion result;
  result.run = runSphergen({.args = {"test"}, .dir = dir.path, .fileSizeLimit = fileSizeLimit});
  const auto include = dir.path / "TEST.inc";
  result.include = std::filesystem::exists(include) ? readFile(include) : "<none>";
  return result;
}

TEST(DataFile, BytesThatReadAsTheSameAtoms) {
  const std::string a = atomLine(1), b = atomLine(2);
  struct Case {
    const char* what;
    std::string data;
    std::string same;  // data with the same meaning, in plain CR LF lines
  };
  const Case cases[] = {
      {"CR alone ends lines", a + "\r" + b + "\r", a + "\r\n" + b + "\r\n"},
      {"a last line without its line end", a + "\r\n" + b, a + "\r\n" + b + "\r\n"},
      {"NULs vanish", std::string("atom\0location(10,-225,1,0.17,0,0\0,0,2,\r\n", 41) + b,
       a + "\r\n" + b + "\r\n"},
      {"byte 26 ends the data", a + "\r\n\x1A" + b + "\r\n", a + "\r\n"},
      // One line, so one atom, whose values the reader cuts after the line's second "(".
      {"LF alone ends nothing", a + "\n" + b + "\n", b + "\r\n"},
      {"a CR after a LF stays in the line", a + "\n\r" + b + "\r\n", b + "\r\n"},
      {"empty and other lines are passed over", "\r\n\r\nx\r\n" + a + "\r\n\r\n", a + "\r\n"},
  };
  for (const Case& c : cases) {
    const Conversion actual = convert(c.data);
    const Conversion expected = convert(c.same);
    EXPECT_EQ(actual.run.exitStatus, 0) << c.what;
    EXPECT_EQ(actual.include, expected.include) << c.what;
  }
}

TEST(DataFile, ALineOf32767CharactersIsIllegal) {
  const Conversion longest =
      convert(atomLine(1) + std::string(32766 - atomLine(1).size(), ' ') + "\r\n");
  EXPECT_EQ(longest.run.exitStatus, 0);
  const Conversion tooLong =
      convert(atomLine(1) + std::string(32767 - atomLine(1).size(), ' ') + "\r\n");
  EXPECT_EQ(tooLong.run.exitStatus, reportedNumber(ErrorCode::IllegalFunctionCall));
  EXPECT_NE(tooLong.run.output.find("\r\nIllegal function call in module SPHERGEN at address "),
            std::string::npos);
  // The header was written before the line was read, and reaches the file.
  EXPECT_TRUE(tooLong.include.starts_with("// Input FIle: TEST.DAT\r\n\r\n"));
}

// Where the reader finds such a line whole in the block in hand, too: the run stops with
// error 5 at that line, and the include file holds what came before it.
TEST(DataFile, ALongLineStopsTheRunWhereverItLies) {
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
    EXPECT_EQ(run.run.exitStatus, reportedNumber(ErrorCode::IllegalFunctionCall));
    EXPECT_EQ(
        run.run.output,
        "Processing file: TEST\r\n\r\nIllegal function call in module SPHERGEN at address 1000:0070\r\n");
    EXPECT_TRUE(run.include == objects) << run.include.size() << " bytes";
  }
}

TEST(DataFile, AFullMediumKeepsExactlyWhatWasStored) {
  SKIP_UNLESS_LINUX_PROGRAM("a full medium is made with a file size limit (ulimit -f)");
  std::string data;
  for (std::size_t i = 0; i < kFileBlockSize / 25; ++i)
    data += atomLine(static_cast<int>(i)) + "\r\n";
  const Conversion whole = convert(data);
  ASSERT_EQ(whole.run.exitStatus, 0);
  ASSERT_GT(whole.include.size(), 2 * kFileBlockSize);
  const std::size_t lastBlock = whole.include.size() / kFileBlockSize * kFileBlockSize;
  ASSERT_LT(lastBlock, whole.include.size() - 10);
  // While writing the second block, and while the normal end writes the last one.
  for (const std::size_t limit : {kFileBlockSize + 1000, whole.include.size() - 10}) {
    const Conversion cut = convert(data, static_cast<long>(limit));
    EXPECT_EQ(cut.run.exitStatus, reportedNumber(ErrorCode::DiskFull)) << limit;
    EXPECT_NE(cut.run.output.find("\r\nDisk full in module SPHERGEN at address "),
              std::string::npos);
    EXPECT_EQ(cut.include, whole.include.substr(0, limit)) << limit;
  }
}

}  // namespace
}  // namespace sg::test
