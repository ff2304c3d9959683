// The include sink on a real include channel: the bytes and the write requests of lines
// committed one at a time, and the line whose commit a failed request stops; with the
// writing thread, the line that a failed request of the thread names, and the run's count
// set back to it.
#include "convert/line_road.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "services/files/channels.h"
#include "services/files/testing/os_faults.h"
#include "support/channel_test.h"
#include "support/run_error.h"

namespace sg::test {
namespace {

class IncludeSinking : public ChannelTest {};

// Line k of a case: `length` bytes, CR LF included, of a letter of its own.
std::string lineOf(std::size_t k, std::size_t length) {
  return std::string(length - 2, static_cast<char>('a' + k % 26)) + "\r\n";
}

struct SinkCase {
  const char* what;
  std::size_t header;                // bytes written by statement before the sink's lines
  std::vector<std::size_t> lengths;  // the lines', repeated until `lines` are committed
  std::size_t lines;
};

// A block goes to the file when the byte after it arrives, as a statement's bytes do: after
// each commit the requests are the blocks that the bytes so far have filled and passed.
TEST_F(IncludeSinking, HandsBlocksOnAsTheBytesAfterThemArrive) {
  const SinkCase cases[] = {
      {"usual object lines from an empty file", 0, {82}, 2000},
      {"lines that end exactly at each block's end", 0, {256}, 800},
      {"a header that leaves one byte of the first block", kFileBlockSize - 1, {82}, 900},
      {"lines of every length from the shortest to the longest",
       40,
       {2, 3, 81, 82, 95, 200, 509, 510, 7, 150},
       1500},
  };
  for (const SinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    OsFaultScope counting({});
    openChannel(name("OUT.INC"), kIncludeChannel, ChannelMode::Write);
    std::string expected;
    if (c.header > 0) {
      expected = std::string(c.header - 2, 'h') + "\r\n";
      selectOutput(kIncludeChannel);
      writeText(std::string_view(expected).substr(0, c.header - 2), true);
    }
    IncludeSink sink;
    for (std::size_t k = 0; k < c.lines; ++k) {
      const std::string line = lineOf(k, c.lengths[k % c.lengths.size()]);
      std::copy(line.begin(), line.end(), sink.reserve(line.size()));
      sink.commit(line.size());
      expected += line;
      ASSERT_EQ(static_cast<std::size_t>(counting.calls(OsCallKind::Write)),
                (expected.size() - 1) / kFileBlockSize)
          << "line " << k;
    }
    sink.finish();
    EXPECT_EQ(static_cast<std::size_t>(counting.calls(OsCallKind::Write)),
              (expected.size() - 1) / kFileBlockSize);
    closeAll();
    EXPECT_EQ(static_cast<std::size_t>(counting.calls(OsCallKind::Write)),
              (expected.size() + kFileBlockSize - 1) / kFileBlockSize);
    EXPECT_EQ(contents("OUT.INC"), expected);
  }
}

// A request that fails is raised by the commit of the line whose bytes pass the block's end;
// the lines before it went without a word.
TEST_F(IncludeSinking, AFailedRequestStopsTheLineThatFilledTheBlock) {
  constexpr std::size_t kLength = 82;
  for (const int nth : {1, 2, 3}) {
    SCOPED_TRACE(nth);
    OsFaultScope faults({{OsCallKind::Write, nth, OsStatus::NoSpace}});
    openChannel(name("OUT.INC"), kIncludeChannel, ChannelMode::Write);
    IncludeSink sink;
    std::size_t stopped = 0;
    for (std::size_t k = 0;; ++k) {
      ASSERT_LT(k, 4 * kFileBlockSize / kLength);
      const std::string line = lineOf(k, kLength);
      std::copy(line.begin(), line.end(), sink.reserve(line.size()));
      if (raisedBy([&] { sink.commit(line.size()); }) == ErrorCode::DiskFull) {
        stopped = k;
        break;
      }
    }
    // Line k's bytes end at (k + 1) * kLength: the first to pass block nth's end.
    EXPECT_EQ(stopped, static_cast<std::size_t>(nth) * kFileBlockSize / kLength);
    closeEverything();
  }
}

// With the thread beside, a failed request is raised later (at a hand-off or at finish),
// but it names the line that passed the failing block's end, as on one thread, and sets the
// run's count back to that line; the file keeps the blocks before the failing one.
TEST_F(IncludeSinking, TheThreadsFailedRequestNamesTheLineThatFilledTheBlock) {
  constexpr std::size_t kLength = 82;
  constexpr std::size_t kLines = 9 * kFileBlockSize / kLength;
  for (const std::size_t group : {1u, 2u, 4u}) {
    for (const int nth : {1, 2, 3, 6, 9}) {
      SCOPED_TRACE(std::to_string(group) + " blocks a hand-off, request " + std::to_string(nth));
      OsFaultScope faults({{OsCallKind::Write, nth, OsStatus::NoSpace}});
      openChannel(name("OUT.INC"), kIncludeChannel, ChannelMode::Write);
      LineCount count;
      LineCount counted;
      std::string expected;
      std::optional<RunError> raised;
      {
        IncludeSink sink(group, count, nullptr, counted);
        ASSERT_TRUE(sink.writesBehind());
        try {
          for (std::size_t k = 0; k < kLines; ++k) {
            const std::string line = lineOf(k, kLength);
            count = {k + 1, 0};
            std::copy(line.begin(), line.end(), sink.reserve(line.size()));
            sink.commit(line.size());
            expected += line;
          }
          counted = count;
          sink.finish();
        } catch (const RunError& error) {
          raised = error;
        }
      }
      // Line k (from 0) ends at (k + 1) * kLength: line n * kFileBlockSize / kLength + 1
      // (from 1) is the first to pass block n's end.
      const std::uint64_t line = static_cast<std::uint64_t>(nth) * kFileBlockSize / kLength + 1;
      if (static_cast<std::size_t>(nth) * kFileBlockSize >= kLines * kLength) {
        EXPECT_FALSE(raised);  // the last block waits for closing
        closeEverything();
        continue;
      }
      ASSERT_TRUE(raised);
      EXPECT_EQ(raised->code, ErrorCode::DiskFull);
      EXPECT_EQ(raised->line, line);
      EXPECT_EQ(counted.lines, line);
      closeEverything();
      EXPECT_EQ(contents("OUT.INC"),
                expected.substr(0, static_cast<std::size_t>(nth - 1) * kFileBlockSize));
    }
  }
}

}  // namespace
}  // namespace sg::test
