// Reading channels: the line rules, blocks, the end of the data and the failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "services/files/testing/os_faults.h"
#include "support/channel_test.h"
#include "support/random.h"

namespace sg::test {
namespace {

// Places for nextLine's failures, told apart from each other and from any of the programs.
constexpr LineSites kSites{{0x7000, 0x0001}, {0x7000, 0x0002}};

class Reading : public ChannelTest {
 protected:
  // Every line of `bytes`, read as the converter reads its data file, by nextLine, and
  // again step by step with readLine, which must give the same lines and the same RunError.
  std::vector<std::string> linesOf(const std::string& bytes) {
    put("DATA.DAT", bytes);
    std::vector<std::string> lines;
    const std::optional<ErrorCode> code = raisedBy([&] { lines = readAll(Way::NextLine); });
    std::vector<std::string> other;
    EXPECT_EQ(raisedBy([&] { other = readAll(Way::Stepwise); }), code);
    EXPECT_EQ(other, lines);
    if (code) throw RunError{*code};
    return lines;
  }

 private:
  enum class Way { NextLine, Stepwise };

  std::vector<std::string> readAll(Way way) {
    std::vector<std::string> lines;
    try {
      openChannel(name("DATA.DAT"), 1, ChannelMode::Read);
      Text line;
      if (way == Way::NextLine) {
        while (const std::optional<LineRead> read = nextLine(1, line, kSites))
          lines.emplace_back(read->text);
      } else {
        while (atEnd(1) == 0) {
          selectInput(1);
          readLine(line);
          lines.push_back(line);
        }
      }
    } catch (const RunError&) {
      closeEverything();
      throw;
    }
    closeAll();
    return lines;
  }
};

using Lines = std::vector<std::string>;

TEST_F(Reading, LineEnds) {
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a\r\nb", {"a", "b"}},  // a last line without its line end
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\n\r\n", {"a", ""}},  // a final empty line
      {"\r\n", {""}},
      {"a\r\r\nb\r\n", {"a", "", "b"}},
      {"a\rb\r", {"a", "b"}},        // CR alone ends a line too
      {"a\nb\nc\n", {"a\nb\nc\n"}},  // LF alone ends nothing
      {"x\n\ry\r\n", {"x\n\ry"}},    // a CR right after a LF stays in the line
      {"x\n\n\ry\rz", {"x\n\n\ry", "z"}},
      {"x\n\r\rz", {"x\n\r", "z"}},                // the next CR ends it again
      {std::string("x\n\0\rz", 5), {"x\n", "z"}},  // a NUL between breaks the LF run
      {std::string("a\0b\0\r\n\0", 7), {"ab", ""}},
      {"\t\f\x80\xFF\x1B\r\n", {"\t\f\x80\xFF\x1B"}},
      {"\xA0\xFF\xC3\xA9 abcdefghijk\r\nx", {"\xA0\xFF\xC3\xA9 abcdefghijk", "x"}},  // high bytes
      {"a\x1A"
       "b\r\nc\r\n",
       {"a"}},  // byte 26 ends the data
      {"a\r\n\x1A\r\nb", {"a"}},
      {"\x1A"
       "abc",
       {}},
      {"a\r\x1A", {"a"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(linesOf(c.bytes), c.lines) << testing::PrintToString(c.bytes);
}

TEST_F(Reading, LinesAcrossBlocks) {
  // Two long lines, and then a line whose next byte is the first block's last.
  const std::string b(30000, 'b');
  const std::string two = b + "\r\n" + b + "\r\n";
  const std::string a(kFileBlockSize - 1 - two.size(), 'a');
  struct Case {
    std::string bytes;
    Lines lines;
  };
  const Case cases[] = {
      {std::string(255, 'x') + "\r\n" + std::string(256, 'y') + "\r\n",
       {std::string(255, 'x'), std::string(256, 'y')}},
      {two + a + "\r\nc", {b, b, a, "c"}},  // CR last in a block, its LF first in the next
      {two + a + "\n\rc", {b, b, a + "\n\rc"}},
      {two + a + "\r" + "c", {b, b, a, "c"}},
      {b + "\r\n" + b + "\r\n" + b, {b, b, b}},  // the third across the block's end
      {b + "\r\n" + b + "\r\n" + std::string(10000, 'd') + "\x1A" + "e",
       {b, b, std::string(10000, 'd')}},
  };
  for (const Case& c : cases) EXPECT_EQ(linesOf(c.bytes), c.lines) << c.bytes.size();
}

// The line rules, one byte at a time: what readLine must give however it scans.
Lines modelLines(const std::string& bytes) {
  const std::size_t end = std::min(bytes.find('\x1A'), bytes.size());
  Lines lines;
  for (std::size_t i = 0; i < end;) {
    std::string line;
    bool afterLineFeed = false;
    while (i < end) {
      const char c = bytes[i++];
      if (c == '\r' && !afterLineFeed) {
        if (i < end && bytes[i] == '\n') ++i;
        break;
      }
      if (c != '\0') line += c;
      afterLineFeed = c == '\n';
    }
    lines.push_back(line);
  }
  return lines;
}

TEST_F(Reading, RandomBytesFollowTheLineRules) {
  // Runs of ordinary bytes (printable, high, and control bytes that end nothing) of every
  // length and alignment, between stop bytes and CR LF, across blocks; byte 26 now and then.
  Random random{12345};
  const auto next = [&random](std::uint64_t range) { return random.below(range); };
  const std::string ordinary = "ab,.-09\t\x1B\x1F\x7F\x80\xFF ";
  // The usual line end most often, so that many lines lie whole in a block.
  const std::string stops[] = {"\r", "\n", std::string(1, '\0'), "\r\n", "\r\n", "\r\n"};
  for (int file = 0; file < 60; ++file) {
    // Some files across blocks, most within one.
    const std::size_t size = file % 10 == 0 ? 3 * kFileBlockSize : 3000;
    std::string bytes;
    while (bytes.size() < size) {
      for (auto run = next(file % 2 == 0 ? 40 : 140); run > 0; --run) {
        bytes += ordinary[next(ordinary.size())];
      }
      bytes += stops[next(std::size(stops))];
    }
    if (file % 4 == 0) bytes.insert(next(bytes.size()), 1, '\x1A');
    ASSERT_EQ(linesOf(bytes), modelLines(bytes)) << "file " << file;
  }
}

TEST_F(Reading, LinesHoldAtMost32766Characters) {
  EXPECT_EQ(linesOf(std::string(32766, 'x') + "\r\n"), Lines{std::string(32766, 'x')});
  EXPECT_EQ(linesOf(std::string(32764, 'x') + "\n\r"), Lines{std::string(32764, 'x') + "\n\r"});
  EXPECT_EQ(raisedBy([&] { linesOf(std::string(32767, 'x') + "\r\n"); }),
            ErrorCode::IllegalFunctionCall);
  EXPECT_EQ(raisedBy([&] { linesOf(std::string(32766, '\n') + "\n"); }),
            ErrorCode::IllegalFunctionCall);
  // Longer lines, after a short one: whole in the first block (up to one whose line end is
  // the block's last two bytes), with its CR last in the block, across the block's end; and
  // each as the last line of the data.
  static_assert(kFileBlockSize > 32767 + 6);
  for (const std::size_t length : {std::size_t{32767}, std::size_t{32768}, std::size_t{40000},
                                   kFileBlockSize - 6, kFileBlockSize - 5, 2 * kFileBlockSize}) {
    for (const char* const end : {"\r\nnext\r\n", ""}) {
      EXPECT_EQ(raisedBy([&] { linesOf("ok\r\n" + std::string(length, 'x') + end); }),
                ErrorCode::IllegalFunctionCall)
          << length << " " << end;
    }
  }
  // NULs are dropped before they count.
  EXPECT_EQ(linesOf(std::string(32766, 'x') + std::string(10, '\0')),
            Lines{std::string(32766, 'x')});
}

TEST_F(Reading, OneRequestPerBlockAndTheLineKeepsItsStorage) {
  std::string bytes;
  int lines = 0;
  while (bytes.size() < kFileBlockSize + kFileBlockSize / 2) {
    bytes += "line " + std::to_string(lines++) + "\r\n";
  }
  put("DATA.DAT", bytes);
  OsFaultScope counting({});
  openChannel(name("DATA.DAT"), 1, ChannelMode::Read);
  Text line;
  line.reserve(64);
  const char* storage = line.data();
  int count = 0;
  while (atEnd(1) == 0) {
    selectInput(1);
    readLine(line);
    EXPECT_EQ(line, "line " + std::to_string(count));
    EXPECT_EQ(line.data(), storage);
    ++count;
  }
  EXPECT_EQ(count, lines);
  EXPECT_EQ(atEnd(1), -1);
  EXPECT_EQ(counting.calls(OsCallKind::Read), 3);  // two blocks, then the one that is empty
}

TEST_F(Reading, NextLineHandsOutALineWhereItLies) {
  // "abc" and the two long lines before it lie whole in the first block; the line across
  // the block's end, and the last one without its line end, are copied into `line`. Then
  // the end, which stays the end.
  const std::string f(kFileBlockSize / 2 - 1000, 'f');
  const std::string x(3000, 'x');
  put("DATA.DAT", f + "\r\n" + f + "\r\nabc\r\n" + x + "\r\nlast");
  openChannel(name("DATA.DAT"), 1, ChannelMode::Read);
  Text line = "old";
  for (const std::string_view expected :
       {std::string_view(f), std::string_view(f), std::string_view("abc")}) {
    const std::optional<LineRead> read = nextLine(1, line, kSites);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, expected);
    EXPECT_FALSE(read->copied);
    EXPECT_EQ(line, "old");
  }
  for (const std::string_view expected : {std::string_view(x), std::string_view("last")}) {
    const std::optional<LineRead> read = nextLine(1, line, kSites);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, expected);
    EXPECT_TRUE(read->copied);
    EXPECT_EQ(read->text.data(), line.data());
    EXPECT_EQ(line, expected);
  }
  EXPECT_FALSE(nextLine(1, line, kSites));
  EXPECT_FALSE(nextLine(1, line, kSites));
  // Each statement has ended: no channel is selected.
  EXPECT_EQ(raisedBy([&] { readLine(line); }), ErrorCode::BadFileNameOrNumber);
}

TEST_F(Reading, NextLineNamesWhichStepFailed) {
  // A refused read of the second block: at the end test when the first block ends with a
  // line, in the line read when a line runs across the blocks; a line too long in the line
  // read. A channel that is not open for reading fails at the end test.
  const std::string a(kFileBlockSize / 2 - 2, 'a');  // two such lines fill a block
  struct Case {
    std::string bytes;
    std::optional<OsFault> fault;
    ErrorCode code;
    CallSite site;
  };
  const Case cases[] = {
      {a + "\r\n" + a + "\r\nnext\r\n", OsFault{OsCallKind::Read, 2, OsStatus::Failed},
       ErrorCode::PathFileAccessError, kSites.endTest},
      {a + "\r\n" + std::string(30000, 'c') + "\r\n" + std::string(5000, 'd') + "\r\n",
       OsFault{OsCallKind::Read, 2, OsStatus::Failed}, ErrorCode::PathFileAccessError, kSites.read},
      {"ok\r\n" + std::string(40000, 'x') + "\r\n", std::nullopt, ErrorCode::IllegalFunctionCall,
       kSites.read},
  };
  for (const Case& c : cases) {
    put("DATA.DAT", c.bytes);
    OsFaultScope faults(c.fault ? std::vector<OsFault>{*c.fault} : std::vector<OsFault>{});
    Text line;
    const std::optional<RunError> failure = failureRaisedBy([&] {
      openChannel(name("DATA.DAT"), 1, ChannelMode::Read);
      while (nextLine(1, line, kSites)) {
      }
    });
    ASSERT_TRUE(failure) << c.bytes.size();
    EXPECT_EQ(failure->code, c.code) << c.bytes.size();
    EXPECT_EQ(failure->site, c.site) << c.bytes.size();
    closeEverything();
  }
  openChannel(name("OUT.INC"), 2, ChannelMode::Write);
  Text line;
  for (const int number : {0, 1, 2, 256}) {
    const std::optional<RunError> failure =
        failureRaisedBy([&] { nextLine(number, line, kSites); });
    ASSERT_TRUE(failure) << number;
    EXPECT_EQ(failure->code, number == 2 ? ErrorCode::BadFileMode : ErrorCode::BadFileNameOrNumber)
        << number;
    EXPECT_EQ(failure->site, kSites.endTest) << number;
  }
}

TEST_F(Reading, PastTheEndAndUnopenedChannels) {
  put("DATA.DAT", "a\x1A");
  openChannel(name("DATA.DAT"), 1, ChannelMode::Read);
  Text line;
  selectInput(1);
  readLine(line);
  EXPECT_EQ(atEnd(1), -1);
  EXPECT_EQ(atEnd(1), -1);
  selectInput(1);
  EXPECT_EQ(raisedBy([&] { readLine(line); }), ErrorCode::InputPastEndOfFile);
  // The statement chose no channel.
  EXPECT_EQ(raisedBy([&] { readLine(line); }), ErrorCode::BadFileNameOrNumber);
  EXPECT_EQ(raisedBy([] { atEnd(2); }), ErrorCode::BadFileNameOrNumber);
  EXPECT_EQ(raisedBy([] { selectInput(0); }), ErrorCode::BadFileNameOrNumber);
  EXPECT_EQ(raisedBy([] { selectInput(256); }), ErrorCode::BadFileNameOrNumber);
  EXPECT_EQ(raisedBy([] { selectOutput(1); }), ErrorCode::BadFileMode);
}

TEST_F(Reading, OpeningFailures) {
  put("DATA.DAT", "x");
  std::filesystem::create_directory(dir_ / "SUB");
  struct Case {
    std::string name;
    int number;
    ErrorCode code;
  };
  const Case cases[] = {
      {"", 1, ErrorCode::BadFileNameOrNumber},
      {name("DATA.DAT"), 0, ErrorCode::BadFileNameOrNumber},
      {name("DATA.DAT"), 256, ErrorCode::BadFileNameOrNumber},
      {name("MISSING.DAT"), 1, ErrorCode::FileNotFound},
      {name("NODIR/DATA.DAT"), 1, ErrorCode::PathNotFound},
      {name("DATA.DAT/X.DAT"), 1, ErrorCode::PathNotFound},  // a file where a directory should be
      {name("SUB"), 1, ErrorCode::PathFileAccessError},      // a directory is no file
      {name("BENZENEDIOL.dat"), 1, ErrorCode::BadFileName},
      {"D:DATA.DAT", 1, ErrorCode::DeviceUnavailable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raisedBy([&] { openChannel(c.name, c.number, ChannelMode::Read); }), c.code)
        << c.name;
  }
  openChannel(name("DATA.DAT"), 1, ChannelMode::Read);
  EXPECT_EQ(raisedBy([&] { openChannel(name("DATA.DAT"), 1, ChannelMode::Read); }),
            ErrorCode::FileAlreadyOpen);
}

TEST_F(Reading, AnswersOfTheSystem) {
  put("DATA.DAT", std::string(600, 'x'));
  struct Case {
    OsFault fault;
    ErrorCode code;
  };
  const Case cases[] = {
      {{OsCallKind::OpenRead, 1, OsStatus::AccessDenied}, ErrorCode::PathFileAccessError},
      {{OsCallKind::OpenRead, 1, OsStatus::NoHandle}, ErrorCode::FileNotFound},
      {{OsCallKind::OpenRead, 1, OsStatus::Failed}, ErrorCode::FileNotFound},
      {{OsCallKind::OpenRead, 1, OsStatus::PathNotFound}, ErrorCode::PathNotFound},
      {{OsCallKind::DeviceInformation, 1, OsStatus::Failed}, ErrorCode::DeviceIoError},
      {{OsCallKind::Read, 1, OsStatus::Failed}, ErrorCode::PathFileAccessError},
      {{OsCallKind::Read, 2, OsStatus::AccessDenied}, ErrorCode::PathFileAccessError},
  };
  for (const Case& c : cases) {
    OsFaultScope faults({c.fault});
    Text line;
    const std::optional<ErrorCode> code = raisedBy([&] {
      openChannel(name("DATA.DAT"), 1, ChannelMode::Read);
      while (atEnd(1) == 0) {
        selectInput(1);
        readLine(line);
      }
    });
    EXPECT_EQ(code, c.code) << static_cast<int>(c.fault.kind) << " " << c.fault.nth;
    closeEverything();
  }
}

TEST_F(Reading, ShortReadsChangeNoLine) {
  OsFaultScope faults({{OsCallKind::Read, 0, OsStatus::Ok, 3}});  // three bytes at a time
  EXPECT_EQ(linesOf("first\r\nsecond line\r\nthird"), (Lines{"first", "second line", "third"}));
}

TEST_F(Reading, Devices) {
  struct Case {
    const char* name;
    ErrorCode code;
  };
  const Case cases[] = {
      {"SCRN:", ErrorCode::BadFileMode},       {"CONS:", ErrorCode::BadFileMode},
      {"LPT1:", ErrorCode::BadFileMode},       {"LPT2:", ErrorCode::BadFileMode},
      {"LPT3:", ErrorCode::BadFileMode},       {"PIPE:", ErrorCode::DeviceUnavailable},
      {"COM1:", ErrorCode::DeviceUnavailable}, {"COM2:", ErrorCode::DeviceUnavailable}};
  for (const Case& c : cases) {
    EXPECT_EQ(raisedBy([&] { openChannel(c.name, 1, ChannelMode::Read); }), c.code) << c.name;
  }
  // The keyboard opens, but a conversion never reads it: it delivers no line.
  openChannel("KYBD:.dat", 1, ChannelMode::Read);
  EXPECT_EQ(atEnd(1), -1);
  // The null device, by any suffix and case, delivers no line either.
  openChannel("nul.DAT", 2, ChannelMode::Read);
  EXPECT_EQ(atEnd(2), -1);
  openChannel(name("NUL"), 3, ChannelMode::Read);
  EXPECT_EQ(atEnd(3), -1);
}

}  // namespace
}  // namespace sg::test
