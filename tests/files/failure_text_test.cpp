// The text noted for each failure of the file layer, for the line on standard error: what
// was being done, the file as it was named and as it was found, and the system's reason.
// Also the table of the system's error numbers, by operation, as the manual page gives it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "files/files_test_support.h"
#include "services/files/testing/os_faults.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

class FailureText : public ChannelTest {
 protected:
  // `text` with every "@" replaced by the scratch directory.
  std::string inDir(std::string text) const {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, dir_.string());
      at += dir_.string().size();
    }
    return text;
  }
  void openData(std::string_view file) { openChannel(name(file), 1, ChannelMode::Read); }
  void openInclude(std::string_view file) { openChannel(name(file), 2, ChannelMode::Write); }
  void writeLines(int count) {
    for (int i = 0; i < count; ++i) {
      selectOutput(2);
      writeText(std::string(98, 'x'), true);
    }
  }
  void makeSocket(std::string_view file) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir_ / file).string();
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
};

TEST_F(FailureText, OpeningAFileNamesItAsGivenAndAsFound) {
  put("test.dat", "");
  put("test.inc", "");
  put("LONG.dat", std::string(32767, 'x'));
  fs::create_symlink("LOOP2.dat", dir_ / "LOOP1.dat");
  fs::create_symlink("LOOP1.dat", dir_ / "LOOP2.dat");
  fs::create_symlink("nowhere", dir_ / "GONE.dat");
  makeSocket("SOCKET.dat");
  makeSocket("SOCKET.inc");
  struct Case {
    const char* label;
    std::function<void()> action;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"missing", [&] { openData("MISSING.dat"); }, 53,
       "cannot open @/MISSING.dat for reading: No such file or directory"},
      {"missing directory", [&] { openData("NODIR/X.dat"); }, 76,
       "cannot open @/NODIR/X.dat for reading: No such file or directory"},
      {"a dangling link", [&] { openData("GONE.dat"); }, 53,
       "cannot open @/GONE.dat for reading: No such file or directory"},
      {"a link loop", [&] { openData("LOOP1.dat"); }, 75,
       "cannot open @/LOOP1.dat for reading: Too many levels of symbolic links"},
      {"a socket", [&] { openData("SOCKET.dat"); }, 75,
       "cannot open @/SOCKET.dat for reading: No such device or address"},
      {"an include file that is a socket", [&] { openInclude("SOCKET.inc"); }, 75,
       "cannot open @/SOCKET.inc for writing: No such device or address"},
      {"an include file in a link loop", [&] { openInclude("LOOP1.dat"); }, 75,
       "cannot open @/LOOP1.dat for writing: Too many levels of symbolic links"},
      {"refused, found in another case",
       [&] {
         OsFaultScope faults({{OsCallKind::OpenRead, 1, OsStatus::AccessDenied, -1, EACCES}});
         openData("TEST.dat");
       },
       75, "cannot open @/TEST.dat (found as @/test.dat) for reading: Permission denied"},
      {"refused for writing",
       [&] {
         OsFaultScope faults({{OsCallKind::OpenWrite, 1, OsStatus::AccessDenied, -1, EACCES}});
         openInclude("TEST.inc");
       },
       75, "cannot open @/TEST.inc (found as @/test.inc) for writing: Permission denied"},
      {"not created",
       [&] {
         OsFaultScope faults({{OsCallKind::Create, 1, OsStatus::NoSpace, -1, ENOSPC}});
         openInclude("NEW.inc");
       },
       67, "cannot create @/NEW.inc: No space left on device"},
      {"a line too long",
       [&] {
         openData("LONG.dat");
         Text line;
         selectInput(1);
         readLine(line);
       },
       5, "cannot read @/LONG.dat: a line is longer than 32766 characters"},
      {"a read that the device refuses",
       [&] {
         OsFaultScope faults({{OsCallKind::Read, 1, OsStatus::DeviceError, -1, EIO}});
         openData("TEST.dat");
         atEnd(1);
       },
       57, "cannot read @/TEST.dat (found as @/test.dat): Input/output error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(c.action), (Failure{c.code, inDir(c.text)})) << c.label;
    closeEverything();
  }
}

TEST_F(FailureText, WritingAndClosing) {
  struct Case {
    const char* label;
    OsFault fault;
    int code;
    std::string text;
  };
  // Lines of 100 bytes, enough for three blocks: the second write is the second block's.
  const int lines = static_cast<int>(3 * kFileBlockSize / 100);
  const Case cases[] = {
      {"a full disk", {OsCallKind::Write, 1, OsStatus::NoSpace, -1, ENOSPC}, 61,
       "cannot write @/TEST.inc: No space left on device"},
      {"a file grown to its limit", {OsCallKind::Write, 2, OsStatus::NoSpace, -1, EFBIG}, 61,
       "cannot write @/TEST.inc: File too large"},
      {"a short write", {OsCallKind::Write, 1, OsStatus::Ok, 100}, 61,
       "cannot write @/TEST.inc: only 100 of " + std::to_string(kFileBlockSize) + " bytes could be stored"},
      {"a read-only medium", {OsCallKind::Truncate, 1, OsStatus::WriteProtected, -1, EROFS}, 70,
       "cannot cut off the old contents of @/TEST.inc: Read-only file system"},
      {"a full disk at closing", {OsCallKind::Close, 1, OsStatus::NoSpace, -1, ENOSPC}, 61,
       "cannot close @/TEST.inc: No space left on device"},
      {"a closing refused", {OsCallKind::Close, 1, OsStatus::Failed}, 75, "cannot close @/TEST.inc"},
  };
  for (const Case& c : cases) {
    OsFaultScope faults({c.fault});
    EXPECT_EQ(failureOf([&] {
                openInclude("TEST.inc");
                writeLines(lines);
                closeAll();
              }),
              (Failure{c.code, inDir(c.text)}))
        << c.label;
    closeEverything();
  }
}

TEST_F(FailureText, RefusedNamesAndDevices) {
  struct Case {
    const char* name;
    ChannelMode mode;
    int code;
    const char* text;
  };
  const Case cases[] = {
      {"TE*ST.dat", ChannelMode::Read, 64, "cannot open TE*ST.dat for reading: a file name may not hold \"*\""},
      {"A\tB.dat", ChannelMode::Read, 64,
       "cannot open A\tB.dat for reading: a file name may not hold a control character (code 9)"},
      {"A.B.inc", ChannelMode::Write, 64, "cannot open A.B.inc for writing: \"A.B.inc\" holds a second \".\""},
      {"BENZENEDIOL.dat", ChannelMode::Read, 64,
       "cannot open BENZENEDIOL.dat for reading: \"BENZENEDIOL\" is longer than the eight characters a "
       "name may have before its \".\""},
      {"SUB/.dat", ChannelMode::Read, 64, "cannot open SUB/.dat for reading: there is no file name before \".dat\""},
      {"SUB\\", ChannelMode::Read, 64,
       "cannot open SUB\\ for reading: there is no file name after the last \"\\\" or \"/\""},
      {"D:TEST.dat", ChannelMode::Read, 68,
       "cannot open D:TEST.dat for reading: there is no drive D: (the only drive is C:)"},
      {"SCRN:", ChannelMode::Read, 54, "cannot open SCRN: for reading: the device SCRN: cannot be read"},
      {"KYBD:.inc", ChannelMode::Write, 54, "cannot open KYBD:.inc for writing: the device KYBD: cannot be written"},
      {"PIPE:", ChannelMode::Write, 68, "cannot open PIPE: for writing: the device PIPE: is not available"},
      {"COM1:", ChannelMode::Read, 68, "cannot open COM1: for reading: this system has no serial ports"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { openChannel(c.name, 1, c.mode); }), (Failure{c.code, c.text})) << c.name;
    closeEverything();
  }
}

// Every error number that the requests of the file layer can meet, and the RunError that it
// becomes when opening for reading, opening for writing, reading, and writing, cutting or
// closing a file; the manual page's table (ERRORS OF THE SYSTEM) must say the same.
TEST_F(FailureText, TheSystemsErrorNumbersByOperation) {
  struct Row {
    const char* name;
    int error;
    int openRead, openWrite, read, write;
  };
  const Row rows[] = {
      {"ENOTDIR", ENOTDIR, 76, 76, 76, 76}, {"EACCES", EACCES, 75, 75, 75, 75},
      {"EPERM", EPERM, 75, 75, 75, 75},     {"EISDIR", EISDIR, 75, 75, 75, 75},
      {"ELOOP", ELOOP, 75, 75, 75, 75},     {"ENXIO", ENXIO, 68, 68, 68, 68},
      {"ENODEV", ENODEV, 68, 68, 68, 68},   {"EROFS", EROFS, 70, 70, 70, 70},
      {"ETXTBSY", ETXTBSY, 70, 70, 70, 70}, {"EBUSY", EBUSY, 70, 70, 70, 70},
      {"ENOSPC", ENOSPC, 53, 67, 61, 61},   {"EDQUOT", EDQUOT, 53, 67, 61, 61},
      {"EFBIG", EFBIG, 53, 67, 61, 61},     {"EMFILE", EMFILE, 53, 67, 75, 75},
      {"ENFILE", ENFILE, 53, 67, 75, 75},   {"ENOMEM", ENOMEM, 7, 7, 7, 7},
      {"EIO", EIO, 57, 57, 57, 57},         {"EPIPE", EPIPE, 57, 57, 57, 57},
      {"ENAMETOOLONG", ENAMETOOLONG, 64, 64, 64, 64},
      {"any other", EINVAL, 53, 67, 75, 75}, {"any other", EAGAIN, 53, 67, 75, 75},
  };
  const std::string page = [] {
    std::ifstream in(std::filesystem::path(SPHERGEN_SOURCE_DIR) / "man" / "sphergen.1");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }();
  for (const Row& row : rows) {
    std::string line = std::string("\n") + row.name;
    for (const int code : {row.openRead, row.openWrite, row.read, row.write}) line += "\t" + std::to_string(code);
    EXPECT_NE(page.find(line + "\t"), std::string::npos) << "the manual page lacks the row" << line;
  }
  put("DATA.dat", "some data\r\n");
  put("OLD.inc", "old");
  for (const Row& row : rows) {
    const OsStatus answer = statusOfError(row.error);
    const auto codeOf = [&](OsCallKind kind, const std::function<void()>& action) {
      OsFaultScope faults({{kind, 1, answer, -1, row.error}});
      const Failure failure = failureOf(action);
      closeEverything();
      // The reason is the system's own.
      EXPECT_TRUE(failure.text.ends_with(std::string(": ") + std::strerror(row.error))) << failure;
      return failure.code;
    };
    EXPECT_EQ(codeOf(OsCallKind::OpenRead, [&] { openData("DATA.dat"); }), row.openRead) << row.error;
    EXPECT_EQ(codeOf(OsCallKind::OpenWrite, [&] { openInclude("OLD.inc"); }), row.openWrite) << row.error;
    const auto read = [&] {
      openData("DATA.dat");
      atEnd(1);
    };
    const auto write = [&] {
      openInclude("OLD.inc");
      writeLines(1);
      closeAll();
    };
    EXPECT_EQ(codeOf(OsCallKind::Read, read), row.read) << row.error;
    EXPECT_EQ(codeOf(OsCallKind::Write, write), row.write) << row.error;
    EXPECT_EQ(codeOf(OsCallKind::Truncate, write), row.write) << row.error;
    EXPECT_EQ(codeOf(OsCallKind::Close, write), row.write) << row.error;
  }
  EXPECT_EQ(contents("DATA.dat"), "some data\r\n");
}

// ENOENT and ENXIO depend on what the name leads to.
TEST_F(FailureText, ErrorNumbersThatDependOnTheName) {
  makeSocket("SOCKET");
  put("FILE", "");
  const std::string missing = name("MISSING"), inMissing = name("NODIR/X"), socket = name("SOCKET");
  EXPECT_EQ(statusOfError(ENOENT, &missing), OsStatus::FileNotFound);
  EXPECT_EQ(statusOfError(ENOENT, &inMissing), OsStatus::PathNotFound);
  EXPECT_EQ(statusOfError(ENXIO, &socket), OsStatus::AccessDenied);
  EXPECT_EQ(statusOfError(ENXIO, &missing), OsStatus::NoDevice);
}

}  // namespace
}  // namespace sg::test
