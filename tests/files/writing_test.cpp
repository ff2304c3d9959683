// Writing channels: statements, blocks, the cut of an existing file, and what a
// file holds after each kind of failure.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "services/files/testing/os_faults.h"
#include "support/channel_test.h"

namespace sg::test {
namespace {

class Writing : public ChannelTest {
 protected:
  void line(int number, std::string_view text) {
    selectOutput(number);
    writeText(text, true);
  }
};

TEST_F(Writing, StatementsJoinTheirItemsAndEndInCrLf) {
  openChannel(name("OUT.INC"), 2, ChannelMode::Write);
  selectOutput(2);
  writeText("a", false);
  writeText("", false);
  writeText("b\x1A\t", true);
  const std::string longLine(1000, 'x');  // no line end is ever inserted
  line(2, longLine);
  selectOutput(2);
  writeItemBytes("<");
  writeItemBytes(">");
  endStatement();
  line(2, "");
  closeAll();
  EXPECT_EQ(contents("OUT.INC"), "ab\x1A\t\r\n" + longLine + "\r\n<>\r\n\r\n");
}

TEST_F(Writing, TheLastItemLaidOutInPlaceIsTheItemAndThenTheEnd) {
  // Items of every length around the buffer's room (the line end fitting, cut by the
  // block's end, or after it), by their statement and laid out in place (itemRoom,
  // endItemInPlace) where they have the room: the same file and the same requests.
  // A filler line before each item leaves the room asked for in the block.
  OsFaultScope counting({});
  openChannel(name("ONE.INC"), 2, ChannelMode::Write);
  openChannel(name("TWO.INC"), 3, ChannelMode::Write);
  std::string expected;
  std::size_t waiting = 0;  // the bytes in each buffer (a full one is flushed by the next byte)
  const auto wrote = [&](std::size_t bytes) {
    if (bytes > 0) waiting = (waiting + bytes - 1) % kFileBlockSize + 1;
  };
  for (std::size_t length :
       {500u, 7u, 3u, 2u, 1u, 0u, 509u, 510u, 511u, 512u, 513u, 1100u, 508u, 300u, 510u}) {
    for (const std::size_t room : {length + 2, length + 1, length, length / 2, std::size_t{0}}) {
      // A line of at least its CR LF that leaves `room` bytes of the block after it and
      // the item's "<".
      std::size_t filler = (2 * kFileBlockSize - room - 1 - waiting) % kFileBlockSize;
      if (filler < 2) filler += kFileBlockSize;
      const std::string fill(filler - 2, '.');
      for (const int number : {2, 3}) line(number, fill);
      wrote(filler);
      expected += fill + "\r\n";
      SCOPED_TRACE(testing::Message() << "length " << length << ", room " << room);
      ASSERT_EQ(kFileBlockSize - waiting, room + 1);

      const std::string item(length, static_cast<char>('a' + length % 26));
      selectOutput(2);
      writeItemBytes("<");
      const int before = counting.calls(OsCallKind::Write);
      writeItemBytes(item);
      endStatement();
      const int oneWay = counting.calls(OsCallKind::Write) - before;
      selectOutput(3);
      writeItemBytes("<");
      char* const at = itemRoom(length);
      if (length <= kMaxItemRoom) {
        ASSERT_NE(at, nullptr);
        std::copy(item.begin(), item.end(), at);
        endItemInPlace(length);
      } else {
        EXPECT_EQ(at, nullptr);
        writeItemBytes(item);
        endStatement();
      }
      EXPECT_EQ(counting.calls(OsCallKind::Write) - before - oneWay, oneWay);
      wrote(length + 3);
      expected += "<" + item + "\r\n";
    }
  }
  // Never in place on the console.
  EXPECT_EQ(itemRoom(1), nullptr);
  line(2, "after");
  line(3, "after");
  closeAll();
  EXPECT_EQ(contents("ONE.INC"), expected + "after\r\n");
  EXPECT_EQ(contents("TWO.INC"), contents("ONE.INC"));
}

TEST_F(Writing, WholeBlocksTheFirstWhenTheByteAfterItArrives) {
  OsFaultScope counting({});
  openChannel(name("OUT.INC"), 2, ChannelMode::Write);
  const std::string first(kFileBlockSize - 2, 'x');  // a whole block with the CR LF
  line(2, first);
  EXPECT_EQ(counting.calls(OsCallKind::Write), 0);
  line(2, "y");
  EXPECT_EQ(counting.calls(OsCallKind::Write), 1);
  const std::string third(3 * kFileBlockSize + 100, 'z');  // three more whole blocks
  line(2, third);
  EXPECT_EQ(counting.calls(OsCallKind::Write), 4);
  // The blocks go to the file's replacement: the name shows the file as it was (created
  // empty) until the channel is closed.
  EXPECT_EQ(contents("OUT.INC"), "");
  closeAll();
  EXPECT_EQ(counting.calls(OsCallKind::Write), 5);
  EXPECT_EQ(contents("OUT.INC"), first + "\r\ny\r\n" + third + "\r\n");
}

TEST_F(Writing, AnExistingFileStaysWholeUntilItsReplacementIsWhole) {
  const std::string old(2000, 'o');
  put("OUT.INC", old);
  ::chmod((dir_ / "OUT.INC").c_str(), 0640);
  OsFaultScope counting({});
  openChannel(name("OUT.INC"), 2, ChannelMode::Write);
  line(2, std::string(3 * kFileBlockSize, 'n'));
  EXPECT_EQ(counting.calls(OsCallKind::Write), 3);
  EXPECT_EQ(contents("OUT.INC"), old);
  closeAll();
  EXPECT_EQ(contents("OUT.INC"), std::string(3 * kFileBlockSize, 'n') + "\r\n");
  EXPECT_EQ(counting.calls(OsCallKind::Truncate), 0);
  EXPECT_EQ(counting.calls(OsCallKind::PutInPlace), 1);
  // With the old file's permissions, and nothing else left in the directory.
  struct stat status {};
  ASSERT_EQ(::stat((dir_ / "OUT.INC").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                          std::filesystem::directory_iterator()),
            1);
}

// A file with a second name is written in place (a replacement would leave the other name
// on the old contents), and so is one that the system will not replace.
TEST_F(Writing, AFileWrittenInPlaceIsCutByTheFirstFlushOnly) {
  const std::string old(2000, 'o');
  put("OUT.INC", old);
  std::filesystem::create_hard_link(dir_ / "OUT.INC", dir_ / "SECOND.INC");
  {
    OsFaultScope counting({});
    openChannel(name("OUT.INC"), 2, ChannelMode::Write);
    line(2, "new");
    EXPECT_EQ(contents("OUT.INC"), old);  // untouched until the first flush
    EXPECT_EQ(counting.calls(OsCallKind::Truncate), 0);
    closeAll();
    EXPECT_EQ(contents("OUT.INC"), "new\r\n");
    EXPECT_EQ(contents("SECOND.INC"), "new\r\n");
    EXPECT_EQ(counting.calls(OsCallKind::Truncate), 1);

    // A file that receives no byte at all ends up empty.
    put("OUT.INC", old);
    openChannel(name("OUT.INC"), 2, ChannelMode::Write);
    closeAll();
    EXPECT_EQ(contents("OUT.INC"), "");
    EXPECT_EQ(counting.calls(OsCallKind::Truncate), 2);
  }
  // Refused replacements: the same, in place.
  std::filesystem::remove(dir_ / "SECOND.INC");
  put("OUT.INC", old);
  OsFaultScope refused({{OsCallKind::CreateReplacement, 0, OsStatus::AccessDenied}});
  openChannel(name("OUT.INC"), 2, ChannelMode::Write);
  line(2, "new");
  EXPECT_EQ(contents("OUT.INC"), old);
  closeAll();
  EXPECT_EQ(contents("OUT.INC"), "new\r\n");
  EXPECT_EQ(refused.calls(OsCallKind::Truncate), 1);
  EXPECT_EQ(refused.calls(OsCallKind::PutInPlace), 0);
}

TEST_F(Writing, AFileTheOpeningCreatedIsNeverCut) {
  // Written beyond a block, and with no byte at all.
  OsFaultScope counting({});
  openChannel(name("NEW.INC"), 2, ChannelMode::Write);
  openChannel(name("EMPTY.INC"), 3, ChannelMode::Write);
  EXPECT_EQ(counting.calls(OsCallKind::Create), 2);
  const std::string text(kFileBlockSize + 10, 'n');
  line(2, text);
  closeAll();
  EXPECT_EQ(counting.calls(OsCallKind::Truncate), 0);
  EXPECT_EQ(counting.calls(OsCallKind::Write), 2);
  EXPECT_EQ(contents("NEW.INC"), text + "\r\n");
  EXPECT_TRUE(exists("EMPTY.INC"));
  EXPECT_EQ(contents("EMPTY.INC"), "");
}

TEST_F(Writing, ANewFileIsCreatedAsSpelt) {
  openChannel(name("TEST.inc"), 2, ChannelMode::Write);
  closeAll();
  EXPECT_TRUE(exists("TEST.inc"));
  EXPECT_FALSE(exists("TEST.INC"));
  // An existing entry of the same shape is the file, and keeps its spelling.
  put("other.inc", "old");
  openChannel(name("OTHER.inc"), 2, ChannelMode::Write);
  line(2, "new");
  closeAll();
  EXPECT_EQ(contents("other.inc"), "new\r\n");
  EXPECT_FALSE(exists("OTHER.inc"));
}

TEST_F(Writing, OpeningFailures) {
  put("OPEN.INC", "");
  std::filesystem::create_directory(dir_ / "SUB");
  openChannel(name("OPEN.INC"), 3, ChannelMode::Write);
  struct Case {
    std::string name;
    ErrorCode code;
  };
  const Case cases[] = {
      {name("NODIR/OUT.INC"), ErrorCode::PathNotFound},
      {name("SUB"), ErrorCode::PathFileAccessError},
      {name("open.inc"), ErrorCode::FileAlreadyOpen},  // open for writing on another channel
      {"KYBD:", ErrorCode::BadFileMode},
      {"PIPE:", ErrorCode::DeviceUnavailable},
      {"COM1:", ErrorCode::DeviceUnavailable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(raisedBy([&] { openChannel(c.name, 2, ChannelMode::Write); }), c.code) << c.name;
  }
  EXPECT_FALSE(exists("NODIR"));
}

TEST_F(Writing, AnswersOfTheSystemWhenOpening) {
  put("OLD.INC", "kept");
  struct Case {
    const char* file;
    OsFault fault;
    ErrorCode code;
  };
  const Case cases[] = {
      // A read-only file.
      {"OLD.INC",
       {OsCallKind::OpenWrite, 1, OsStatus::AccessDenied},
       ErrorCode::PathFileAccessError},
      {"OLD.INC", {OsCallKind::OpenWrite, 1, OsStatus::NoHandle}, ErrorCode::TooManyFiles},
      {"OLD.INC", {OsCallKind::OpenWrite, 1, OsStatus::Failed}, ErrorCode::TooManyFiles},
      {"OLD.INC", {OsCallKind::DeviceInformation, 1, OsStatus::Failed}, ErrorCode::DeviceIoError},
      {"NEW.INC", {OsCallKind::Create, 1, OsStatus::AccessDenied}, ErrorCode::PathFileAccessError},
      {"NEW.INC", {OsCallKind::Create, 1, OsStatus::FileNotFound}, ErrorCode::FileNotFound},
      {"NEW.INC", {OsCallKind::Create, 1, OsStatus::NoSpace}, ErrorCode::TooManyFiles},
      {"NEW.INC", {OsCallKind::Create, 1, OsStatus::PathNotFound}, ErrorCode::TooManyFiles},
      {"NEW.INC",
       {OsCallKind::OpenWrite, 2, OsStatus::AccessDenied},
       ErrorCode::PathFileAccessError},
      {"NEW.INC", {OsCallKind::OpenWrite, 2, OsStatus::FileNotFound}, ErrorCode::FileNotFound},
      {"NEW.INC", {OsCallKind::OpenWrite, 2, OsStatus::NoHandle}, ErrorCode::TooManyFiles},
  };
  for (const Case& c : cases) {
    OsFaultScope faults({c.fault});
    EXPECT_EQ(raisedBy([&] { openChannel(name(c.file), 2, ChannelMode::Write); }), c.code)
        << c.file << " " << static_cast<int>(c.fault.kind);
    closeEverything();
    EXPECT_EQ(contents("OLD.INC"), "kept");
    std::filesystem::remove(dir_ / "NEW.INC");
  }
}

// What each failure while writing leaves in the file; the channel is gone afterwards, so
// the closing at the end of the run meets nothing more.
TEST_F(Writing, FailuresWhileWriting) {
  struct Case {
    OsFault fault;
    ErrorCode code;
    std::size_t kept;  // bytes of the file afterwards
  };
  constexpr std::size_t kBlock = kFileBlockSize;
  const std::size_t old = 2 * kBlock + 300;
  const Case cases[] = {
      {{OsCallKind::Write, 2, OsStatus::Ok, 100},
       ErrorCode::DiskFull,
       kBlock + 100},  // the medium fills up
      {{OsCallKind::Write, 1, OsStatus::Ok, 0}, ErrorCode::DiskFull, 0},
      {{OsCallKind::Write, 2, OsStatus::NoSpace}, ErrorCode::DiskFull, kBlock},
      {{OsCallKind::Write, 3, OsStatus::AccessDenied}, ErrorCode::PathFileAccessError, 2 * kBlock},
      {{OsCallKind::Write, 3, OsStatus::Failed}, ErrorCode::PathFileAccessError, 2 * kBlock},
      {{OsCallKind::Truncate, 1, OsStatus::Failed},
       ErrorCode::PathFileAccessError,
       old},  // the old contents stay
      {{OsCallKind::PutInPlace, 1, OsStatus::Failed},
       ErrorCode::PathFileAccessError,
       old},  // the old contents stay
  };
  // The lines written as text, and laid out in place; the file replaced, and written in
  // place (it has a second name). A replacement that a failure stopped is put in place
  // all the same: the file holds what a file written in place would.
  for (const bool inPlace : {false, true}) {
    for (const bool linked : {false, true}) {
      for (const Case& c : cases) {
        if ((c.fault.kind == OsCallKind::Truncate && !linked) ||
            (c.fault.kind == OsCallKind::PutInPlace && linked)) {
          continue;
        }
        put("OUT.INC", std::string(old, 'o'));
        std::filesystem::remove(dir_ / "SECOND.INC");
        if (linked) std::filesystem::create_hard_link(dir_ / "OUT.INC", dir_ / "SECOND.INC");
        OsFaultScope faults({c.fault});
        openChannel(name("OUT.INC"), 2, ChannelMode::Write);
        const std::optional<ErrorCode> code = raisedBy([&] {
          for (std::size_t i = 0; i < 4 * kBlock / 100;
               ++i) {  // lines of 100 bytes, short of 4 blocks
            if (!inPlace) {
              line(2, std::string(98, 'x'));
              continue;
            }
            selectOutput(2);
            std::fill_n(itemRoom(98), 98, 'x');
            endItemInPlace(98);
          }
          closeAll();
        });
        EXPECT_EQ(code, c.code) << static_cast<int>(c.fault.kind) << " " << c.fault.nth << " "
                                << inPlace;
        EXPECT_EQ(raisedBy([] { closeAll(); }), std::nullopt);
        EXPECT_EQ(contents("OUT.INC").size(), c.kept)
            << static_cast<int>(c.fault.kind) << " " << c.fault.nth << " " << inPlace;
        EXPECT_EQ(raisedBy([] { selectOutput(2); }), ErrorCode::BadFileNameOrNumber);
      }
    }
  }
}

TEST_F(Writing, ADiskFullWhileClosingComesFromCloseAll) {
  OsFaultScope faults({{OsCallKind::Write, 1, OsStatus::Ok, 3}});
  openChannel(name("OUT.INC"), 2, ChannelMode::Write);
  line(2, "abcdef");
  EXPECT_EQ(raisedBy([] { closeAll(); }), ErrorCode::DiskFull);
  EXPECT_EQ(raisedBy([] { closeAll(); }), std::nullopt);
  EXPECT_EQ(contents("OUT.INC"), "abc");
}

TEST_F(Writing, ARefusedCloseDiscardsOnlyThatChannel) {
  put("A.INC", "");
  put("B.INC", "");
  OsFaultScope faults({{OsCallKind::Close, 1, OsStatus::Failed}});
  openChannel(name("A.INC"), 1, ChannelMode::Write);
  openChannel(name("B.INC"), 2, ChannelMode::Write);
  line(1, "a");
  line(2, "b");
  EXPECT_EQ(raisedBy([] { closeAll(); }), ErrorCode::PathFileAccessError);
  EXPECT_EQ(raisedBy([] { closeAll(); }), std::nullopt);  // goes on with the rest
  EXPECT_EQ(contents("A.INC"), "a\r\n");                  // flushed before the close was refused
  EXPECT_EQ(contents("B.INC"), "b\r\n");
  // Each channel's replacement and the file it replaced.
  EXPECT_EQ(faults.calls(OsCallKind::Close), 4);
}

// A character device that is no terminal takes whole blocks, as a file; byte 26 is never
// written to a device. A terminal gets each line as it ends, in one request.
TEST_F(Writing, DevicesTakeBlocksAndATerminalLines) {
  static bool pretendTerminal = false;  // the null device stands in for a terminal
  static std::string written;
  written.clear();
  OsCalls calls = systemOsCalls();
  calls.write = [](OsHandle handle, const unsigned char* bytes, std::size_t size,
                   std::size_t* stored) {
    if (pretendTerminal && handle > 2) written.append(reinterpret_cast<const char*>(bytes), size);
    return systemOsCalls().write(handle, bytes, size, stored);
  };
  calls.deviceInformation = [](OsHandle handle, DeviceInfo* info) {
    const OsResult result = systemOsCalls().deviceInformation(handle, info);
    if (pretendTerminal && info->charDevice) info->consoleOut = info->consoleIn = true;
    return result;
  };
  const OsCalls* before = useOsCalls(&calls);
  {
    OsFaultScope counting({});
    openChannel(name("nul.inc"), 2, ChannelMode::Write);
    for (std::size_t i = 0; i < 3 * kFileBlockSize / 100; ++i) {
      line(2, std::string(97, 'a') + "\x1A");
    }
    EXPECT_EQ(counting.calls(OsCallKind::Write), 2);
    closeAll();
    EXPECT_EQ(counting.calls(OsCallKind::Write), 3);
    EXPECT_EQ(counting.calls(OsCallKind::Truncate), 0);
    EXPECT_EQ(counting.calls(OsCallKind::CreateReplacement), 0);
    EXPECT_FALSE(exists("nul.inc"));

    pretendTerminal = true;
    openChannel("NUL.INC", 3, ChannelMode::Write);
    const int start = counting.calls(OsCallKind::Write);
    line(3, "one\x1A");
    selectOutput(3);
    writeText("two ", false);
    writeText("items", true);
    EXPECT_EQ(counting.calls(OsCallKind::Write) - start, 2);
    closeAll();
    pretendTerminal = false;
    EXPECT_EQ(written, "one\r\ntwo items\r\n");
  }
  useOsCalls(before);
}

TEST_F(Writing, AShortWriteOnACharacterDeviceIsADeviceError) {
  OsFaultScope faults({{OsCallKind::Write, 1, OsStatus::Ok, 0}});
  openChannel("NUL.INC", 2, ChannelMode::Write);
  line(2, "ab");
  EXPECT_EQ(raisedBy([&] { closeAll(); }), ErrorCode::DeviceIoError);
}

TEST_F(Writing, NamedDevices) {
  ConsoleCapture console(0);
  openChannel("SCRN:", 1, ChannelMode::Write);
  openChannel("cons:x", 2, ChannelMode::Write);
  openChannel("LPT1:", 3, ChannelMode::Write);
  line(1, "to the screen");
  line(2, "to the console");
  line(3, "to no printer");
  closeAll();
  EXPECT_EQ(console.text, "to the screen\r\nto the console\r\n");
}

TEST_F(Writing, SelectOutputLastsOneStatement) {
  ConsoleCapture console(0);
  openChannel(name("OUT.INC"), 2, ChannelMode::Write);
  line(2, "file");
  writeText("console", true);
  EXPECT_EQ(raisedBy([] { selectOutput(3); }), ErrorCode::BadFileNameOrNumber);
  EXPECT_EQ(raisedBy([] { selectOutput(0); }), ErrorCode::BadFileNameOrNumber);
  closeAll();
  EXPECT_EQ(contents("OUT.INC"), "file\r\n");
  EXPECT_EQ(console.text, "console\r\n");
}

// As root, permission bits stop nothing; the seam stands in for the read-only file then
// (the end-to-end tests run the real case as an unprivileged user).
TEST_F(Writing, AReadOnlyFileKeepsItsContents) {
  put("RO.INC", "kept");
  ::chmod((dir_ / "RO.INC").c_str(), 0444);
  std::vector<OsFault> faults;
  if (::geteuid() == 0) faults.push_back({OsCallKind::OpenWrite, 1, OsStatus::AccessDenied});
  OsFaultScope scope(faults);
  EXPECT_EQ(raisedBy([&] { openChannel(name("RO.INC"), 2, ChannelMode::Write); }),
            ErrorCode::PathFileAccessError);
  EXPECT_EQ(raisedBy([] { closeAll(); }), std::nullopt);
  EXPECT_EQ(contents("RO.INC"), "kept");
}

}  // namespace
}  // namespace sg::test

namespace sg::test {
namespace {

// A replacement that meets a full medium: its bytes move into the old file, which takes the
// rest in place; where they cannot move, or the file in place fills up too, the run stops
// with "disk full" as before. A file grown to its limit is no want of room: nothing moves.
TEST_F(Writing, AReplacementWithoutRoomIsWrittenInPlace) {
  struct Case {
    const char* label;
    std::vector<OsFault> faults;
    std::optional<ErrorCode> code;
    std::size_t kept;  // the new file's bytes that the file holds afterwards
    int moves;
  };
  constexpr std::size_t kBlock = kFileBlockSize;
  const std::size_t lines = 4 * kBlock / 100;  // lines of 100 bytes, short of 4 blocks
  const Case cases[] = {
      {"a full medium at the second block",
       {{OsCallKind::Write, 2, OsStatus::NoSpace, -1, ENOSPC}},
       std::nullopt,
       lines * 100,
       1},
      {"a used-up quota at the first block",
       {{OsCallKind::Write, 1, OsStatus::NoSpace, -1, EDQUOT}},
       std::nullopt,
       lines * 100,
       1},
      {"a move refused",
       {{OsCallKind::Write, 2, OsStatus::NoSpace, -1, ENOSPC},
        {OsCallKind::MoveInPlace, 1, OsStatus::NoSpace, -1, ENOSPC}},
       ErrorCode::DiskFull,
       kBlock,
       1},
      {"a full medium in place as well",
       {{OsCallKind::Write, 2, OsStatus::NoSpace, -1, ENOSPC},
        {OsCallKind::Write, 3, OsStatus::NoSpace, -1, ENOSPC}},
       ErrorCode::DiskFull,
       kBlock,
       1},
      {"a file grown to its limit",
       {{OsCallKind::Write, 2, OsStatus::NoSpace, -1, EFBIG}},
       ErrorCode::DiskFull,
       kBlock,
       0},
  };
  const std::string old(2 * kBlock + 300, 'o');
  for (const Case& c : cases) {
    put("OUT.INC", old);
    OsFaultScope faults(c.faults);
    const std::optional<ErrorCode> code = raisedBy([&] {
      openChannel(name("OUT.INC"), 2, ChannelMode::Write);
      for (std::size_t i = 0; i < lines; ++i) line(2, std::string(98, 'x'));
      closeAll();
    });
    closeEverything();
    EXPECT_EQ(code, c.code) << c.label;
    std::string expected;
    for (std::size_t i = 0; i < lines; ++i) expected += std::string(98, 'x') + "\r\n";
    EXPECT_TRUE(contents("OUT.INC") == expected.substr(0, c.kept))
        << c.label << ": " << contents("OUT.INC").size() << " bytes";
    EXPECT_EQ(faults.calls(OsCallKind::MoveInPlace), c.moves) << c.label;
    // Written in place from the move on: its lock taken first.
    EXPECT_EQ(faults.calls(OsCallKind::Lock), c.moves) << c.label;
    // No name of a replacement is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_),
                            std::filesystem::directory_iterator()),
              1)
        << c.label;
  }
}

// Right before a replacement takes its place, the name is looked at: a plain file (another
// run's, say) or no file is replaced; anything else put there meanwhile stays as it is, and
// the closing is refused with "path/file access error".
TEST_F(Writing, AReplacementTakesOnlyThePlaceOfAPlainFileOrOfNothing) {
  struct Case {
    const char* label;
    std::function<void(const std::filesystem::path&)> putThere;
    const char* refusal;  // none: replaced
  };
  const Case cases[] = {
      {"a plain file", [](const std::filesystem::path& at) { std::ofstream(at) << "another"; },
       nullptr},
      {"nothing", [](const std::filesystem::path&) {}, nullptr},
      {"a directory",
       [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
       "its name leads to a directory now"},
      {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); },
       "its name leads to a FIFO now"},
      {"a symbolic link",
       [](const std::filesystem::path& at) { std::filesystem::create_symlink("OTHER", at); },
       "its name is a symbolic link now"},
  };
  for (const Case& c : cases) {
    put("OUT.INC", "old");
    put("OTHER", "other");
    openChannel(name("OUT.INC"), 2, ChannelMode::Write);
    line(2, "new");
    std::filesystem::remove(dir_ / "OUT.INC");
    c.putThere(dir_ / "OUT.INC");
    const Failure failure = failureOf([] { closeAll(); });
    closeEverything();
    if (c.refusal == nullptr) {
      EXPECT_EQ(failure, Failure{}) << c.label;
      EXPECT_EQ(contents("OUT.INC"), "new\r\n") << c.label;
    } else {
      EXPECT_EQ(failure, (Failure{reportedNumber(ErrorCode::PathFileAccessError),
                                  "cannot put the new " + name("OUT.INC") +
                                      " in place of the old one: " + c.refusal}))
          << c.label;
      EXPECT_FALSE(
          std::filesystem::is_regular_file(std::filesystem::symlink_status(dir_ / "OUT.INC")))
          << c.label;
    }
    EXPECT_EQ(contents("OTHER"), "other") << c.label;
    std::filesystem::remove_all(dir_ / "OUT.INC");
  }
}

}  // namespace
}  // namespace sg::test
