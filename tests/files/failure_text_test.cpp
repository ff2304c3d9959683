// The text noted for each failure of the file layer, for the line on standard error: what
// was being done, the file as it was named and as it was found, and the system's reason.
// Also the table of the system's error numbers, by operation, as the manual page gives it.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "services/files/testing/os_faults.h"
#include "support/channel_test.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

// Provokes failures and compares the reported number and noted text with tables of expected
// values. Some failures come from real files, such as link loops and sockets, others from an
// OsFaultScope, which answers a chosen system request with a chosen status and must be alive while
// the channel calls run. Channel 1 reads and channel 2 writes, so writeLines needs openInclude
// before it. Expected texts write "@" for the scratch directory, and inDir fills it in just before
// the comparison. The last two tests check the mapping of error numbers, the final one by calling
// statusOfError directly.
class FailureText : public ChannelTest {
 protected:
  // `text` with every "@" replaced by the scratch directory.
  std::string inDir(std::string text) const {
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
      text.replace(at, 1, dir_.string());
      // Steps over the inserted path, so that an "@" inside the directory's own name is not
      // replaced again, which would never end.
      at += dir_.string().size();
    }
    return text;
  }
  void openData(std::string_view file) { openChannel(name(file), 1, ChannelMode::Read); }
  void openInclude(std::string_view file) { openChannel(name(file), 2, ChannelMode::Write); }
  // Each line is 98 characters and its two-byte line end, 100 bytes in the file. The channel is
  // selected anew for each line, as every line is an output statement of its own.
  void writeLines(int count) {
    for (int i = 0; i < count; ++i) {
      selectOutput(2);
      writeText(std::string(98, 'x'), true);
    }
  }
  // Leaves a socket's entry in the scratch directory: bind creates it, and it outlives the closed
  // descriptor. Opening such an entry as a file fails with ENXIO.
  void makeSocket(std::string_view file) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = (dir_ / file).string();
    // std::string::copy adds no NUL. The address was zeroed and the copy stops one byte short of
    // the array, so the path is terminated.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
  }
};

TEST_F(FailureText, OpeningAFileNamesItAsGivenAndAsFound) {
  put("test.dat", "");
  put("test.inc", "");
  // One character more than a line may hold (32766), and no line end.
  put("LONG.dat", std::string(32767, 'x'));
  // The first argument is the target and the second the link: LOOP2.dat leads to LOOP1.dat and
  // back again. Relative targets are resolved from the link's own directory, so both stay inside
  // the scratch directory.
  fs::create_symlink("LOOP2.dat", dir_ / "LOOP1.dat");
  fs::create_symlink("LOOP1.dat", dir_ / "LOOP2.dat");
  // The entry exists but its target does not. The case below expects this to be reported like a
  // missing file, under the link's name.
  fs::create_symlink("nowhere", dir_ / "GONE.dat");
  makeSocket("SOCKET.dat");
  makeSocket("SOCKET.inc");
  struct Case {
    const char* label;
    // The lambdas capture by reference and run only in the loop below, when all the files above
    // are in place.
    std::function<void()> action;
    ErrorCode code;
    const char* text;
  };
  const Case cases[] = {
      {"missing", [&] { openData("MISSING.dat"); }, ErrorCode::FileNotFound,
       "cannot open @/MISSING.dat for reading: No such file or directory"},
      {"missing directory", [&] { openData("NODIR/X.dat"); }, ErrorCode::PathNotFound,
       "cannot open @/NODIR/X.dat for reading: No such file or directory"},
      {"a dangling link", [&] { openData("GONE.dat"); }, ErrorCode::FileNotFound,
       "cannot open @/GONE.dat for reading: No such file or directory"},
      {"a link loop", [&] { openData("LOOP1.dat"); }, ErrorCode::PathFileAccessError,
       "cannot open @/LOOP1.dat for reading: Too many levels of symbolic links"},
      {"a socket", [&] { openData("SOCKET.dat"); }, ErrorCode::PathFileAccessError,
       "cannot open @/SOCKET.dat for reading: No such device or address"},
      {"an include file that is a socket", [&] { openInclude("SOCKET.inc"); },
       ErrorCode::PathFileAccessError,
       "cannot open @/SOCKET.inc for writing: No such device or address"},
      {"an include file in a link loop", [&] { openInclude("LOOP1.dat"); },
       ErrorCode::PathFileAccessError,
       "cannot open @/LOOP1.dat for writing: Too many levels of symbolic links"},
      {"refused, found in another case",
       [&] {
         // A fault gives the kind of request, which one of that kind it meets (1 is the first),
         // the status, a byte count, and the system's error number. The count is -1 here, as a
         // refused opening moves no bytes.
         OsFaultScope faults({{OsCallKind::OpenRead, 1, OsStatus::AccessDenied, -1, EACCES}});
         // The entry is test.dat, so the name as given and the name as found differ and the text
         // must show both. The earlier cases are spelled as their entries are, or have none, and
         // show one name.
         openData("TEST.dat");
       },
       ErrorCode::PathFileAccessError,
       "cannot open @/TEST.dat (found as @/test.dat) for reading: Permission denied"},
      {"refused for writing",
       [&] {
         OsFaultScope faults({{OsCallKind::OpenWrite, 1, OsStatus::AccessDenied, -1, EACCES}});
         openInclude("TEST.inc");
       },
       ErrorCode::PathFileAccessError,
       "cannot open @/TEST.inc (found as @/test.inc) for writing: Permission denied"},
      {"not created",
       [&] {
         // NEW.inc has no entry, so the request that fails is the creation, and the text says
         // "create" instead of "open". A full disk at this point is TooManyFiles, not DiskFull,
         // which is kept for writing.
         OsFaultScope faults({{OsCallKind::Create, 1, OsStatus::NoSpace, -1, ENOSPC}});
         openInclude("NEW.inc");
       },
       ErrorCode::TooManyFiles, "cannot create @/NEW.inc: No space left on device"},
      {"a line too long",
       [&] {
         openData("LONG.dat");
         Text line;
         selectInput(1);
         readLine(line);
       },
       ErrorCode::IllegalFunctionCall,
       "cannot read @/LONG.dat: a line is longer than 32766 characters"},
      {"a read that the device refuses",
       [&] {
         OsFaultScope faults({{OsCallKind::Read, 1, OsStatus::DeviceError, -1, EIO}});
         // The opening itself is not refused. The fault waits for the first read request, so the
         // text speaks of reading.
         openData("TEST.dat");
         atEnd(1);
       },
       ErrorCode::DeviceIoError,
       "cannot read @/TEST.dat (found as @/test.dat): Input/output error"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf(c.action), (Failure{reportedNumber(c.code), inDir(c.text)})) << c.label;
    // Frees the channels for the next case. The case of the long line, for one, fails only after
    // channel 1 was opened successfully.
    closeEverything();
  }
}

TEST_F(FailureText, WritingAndClosing) {
  struct Case {
    const char* label;
    // The action is the same for every row: open, write, close. The fault alone decides which step
    // fails.
    OsFault fault;
    ErrorCode code;
    // A std::string, not a pointer as in the other tables, because the short write's text is put
    // together from kFileBlockSize.
    std::string text;
  };
  // Lines of 100 bytes, enough for three blocks: the second write is the second block's.
  const int lines = static_cast<int>(3 * kFileBlockSize / 100);
  // Fault number 0 meets every request of its kind, so a second attempt at writing is refused too.
  // The short write reports Ok but stores only 100 bytes, which must still count as a full disk.
  // Rows without an error number have no system reason to quote: the refused closing ends after
  // the file name, and the refused replacement gives a reason of its own.
  const Case cases[] = {
      {"a full disk, where written in place as well",
       {OsCallKind::Write, 0, OsStatus::NoSpace, -1, ENOSPC},
       ErrorCode::DiskFull,
       "cannot write @/TEST.inc: No space left on device"},
      {"a file grown to its limit",
       {OsCallKind::Write, 2, OsStatus::NoSpace, -1, EFBIG},
       ErrorCode::DiskFull,
       "cannot write @/TEST.inc: File too large"},
      {"a short write",
       {OsCallKind::Write, 1, OsStatus::Ok, 100},
       ErrorCode::DiskFull,
       "cannot write @/TEST.inc: only 100 of " + std::to_string(kFileBlockSize) +
           " bytes could be stored"},
      {"a read-only medium, for a file written in place",
       {OsCallKind::Truncate, 1, OsStatus::WriteProtected, -1, EROFS},
       ErrorCode::PermissionDenied,
       "cannot cut off the old contents of @/TEST.inc: Read-only file system"},
      {"a replacement refused at the end",
       {OsCallKind::PutInPlace, 1, OsStatus::AccessDenied, -1, EACCES},
       ErrorCode::PathFileAccessError,
       "cannot put the new @/TEST.inc in place of the old one: Permission denied"},
      {"a name that leads elsewhere at the end",
       {OsCallKind::PutInPlace, 1, OsStatus::AccessDenied},
       ErrorCode::PathFileAccessError,
       "cannot put the new @/TEST.inc in place of the old one: its name leads to another "
       "open file now"},
      {"a full disk at closing",
       {OsCallKind::Close, 1, OsStatus::NoSpace, -1, ENOSPC},
       ErrorCode::DiskFull,
       "cannot close @/TEST.inc: No space left on device"},
      {"a closing refused",
       {OsCallKind::Close, 1, OsStatus::Failed},
       ErrorCode::PathFileAccessError,
       "cannot close @/TEST.inc"},
  };
  for (const Case& c : cases) {
    // An existing file with a second name is written in place, and cut first.
    std::filesystem::remove(dir_ / "OTHER.inc");
    // Puts the old contents back after the previous case. With OTHER.inc gone the file has a
    // single name again, so it is replaced at the end and not written in place.
    put("TEST.inc", "old");
    // Only a file written in place is cut, so without the second name the Truncate fault would
    // never be met.
    if (c.fault.kind == OsCallKind::Truncate) {
      std::filesystem::create_hard_link(dir_ / "TEST.inc", dir_ / "OTHER.inc");
    }
    OsFaultScope faults({c.fault});
    // Opening, writing and closing form one action because the failure may come from any of them:
    // a replacement, for instance, is refused only in closeAll, after all lines were accepted.
    EXPECT_EQ(failureOf([&] {
                openInclude("TEST.inc");
                writeLines(lines);
                closeAll();
              }),
              (Failure{reportedNumber(c.code), inDir(c.text)}))
        << c.label;
    closeEverything();
  }
}

TEST_F(FailureText, RefusedNamesAndDevices) {
  struct Case {
    // Passed to openChannel as it stands, without the scratch directory, so the expected texts
    // hold no "@" and need no inDir.
    const char* name;
    ChannelMode mode;
    ErrorCode code;
    const char* text;
  };
  // The shape of a name counts characters: BENZENEDIOL has eleven, so the ninth would already
  // begin an extension, and the "." that follows is one too many. Devices are refused by
  // direction: SCRN: fails for reading and KYBD: for writing, while PIPE: and COM1: are
  // unavailable.
  const Case cases[] = {
      {"TE*ST.dat", ChannelMode::Read, ErrorCode::BadFileName,
       "cannot open TE*ST.dat for reading: a file name may not hold \"*\""},
      {"A\tB.dat", ChannelMode::Read, ErrorCode::BadFileName,
       "cannot open A\tB.dat for reading: a file name may not hold a control character (code 9)"},
      {"A.B.inc", ChannelMode::Write, ErrorCode::BadFileName,
       "cannot open A.B.inc for writing: \"A.B.inc\" holds a second \".\""},
      {"BENZENEDIOL.dat", ChannelMode::Read, ErrorCode::BadFileName,
       "cannot open BENZENEDIOL.dat for reading: \"BENZENEDIOL\" is longer than the eight characters a "
       "name may have before its \".\""},
      {"SUB/.dat", ChannelMode::Read, ErrorCode::BadFileName,
       "cannot open SUB/.dat for reading: there is no file name before \".dat\""},
      {"SUB\\", ChannelMode::Read, ErrorCode::BadFileName,
       "cannot open SUB\\ for reading: there is no file name after the last \"\\\" or \"/\""},
      {"D:TEST.dat", ChannelMode::Read, ErrorCode::DeviceUnavailable,
       "cannot open D:TEST.dat for reading: there is no drive D: (the only drive is C:)"},
      {"SCRN:", ChannelMode::Read, ErrorCode::BadFileMode,
       "cannot open SCRN: for reading: the device SCRN: cannot be read"},
      {"KYBD:.inc", ChannelMode::Write, ErrorCode::BadFileMode,
       "cannot open KYBD:.inc for writing: the device KYBD: cannot be written"},
      {"PIPE:", ChannelMode::Write, ErrorCode::DeviceUnavailable,
       "cannot open PIPE: for writing: the device PIPE: is not available"},
      {"COM1:", ChannelMode::Read, ErrorCode::DeviceUnavailable,
       "cannot open COM1: for reading: this system has no serial ports"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(failureOf([&] { openChannel(c.name, 1, c.mode); }),
              (Failure{reportedNumber(c.code), c.text}))
        << c.name;
    closeEverything();
  }
}

// Every error number that the requests of the file layer can meet, and the RunError that it
// becomes when opening for reading, opening for writing, reading, and writing, cutting or
// closing a file; the manual page's table (ERRORS OF THE SYSTEM) must say the same.
TEST_F(FailureText, TheSystemsErrorNumbersByOperation) {
  using enum ErrorCode;
  // The same number can mean different things by operation: ENOSPC is FileNotFound when opening
  // for reading, TooManyFiles when opening for writing, and DiskFull afterwards. EINVAL and EAGAIN
  // stand for the numbers without a row of their own. ENOENT is left to the next test, since its
  // meaning depends on the name.
  const std::vector<SystemErrorRow> rows{
      {"ENOTDIR", ENOTDIR, PathNotFound, PathNotFound, PathNotFound, PathNotFound},
      {"EACCES", EACCES, PathFileAccessError, PathFileAccessError, PathFileAccessError,
       PathFileAccessError},
      {"EPERM", EPERM, PathFileAccessError, PathFileAccessError, PathFileAccessError,
       PathFileAccessError},
      {"EISDIR", EISDIR, PathFileAccessError, PathFileAccessError, PathFileAccessError,
       PathFileAccessError},
      {"ELOOP", ELOOP, PathFileAccessError, PathFileAccessError, PathFileAccessError,
       PathFileAccessError},
      {"ENXIO", ENXIO, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable},
      {"ENODEV", ENODEV, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable,
       DeviceUnavailable},
      {"EROFS", EROFS, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
      {"ETXTBSY", ETXTBSY, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
      {"EBUSY", EBUSY, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied},
      {"ENOSPC", ENOSPC, FileNotFound, TooManyFiles, DiskFull, DiskFull},
      {"EDQUOT", EDQUOT, FileNotFound, TooManyFiles, DiskFull, DiskFull},
      {"EFBIG", EFBIG, FileNotFound, TooManyFiles, DiskFull, DiskFull},
      {"EMFILE", EMFILE, FileNotFound, TooManyFiles, PathFileAccessError, PathFileAccessError},
      {"ENFILE", ENFILE, FileNotFound, TooManyFiles, PathFileAccessError, PathFileAccessError},
      {"ENOMEM", ENOMEM, OutOfMemory, OutOfMemory, OutOfMemory, OutOfMemory},
      {"EIO", EIO, DeviceIoError, DeviceIoError, DeviceIoError, DeviceIoError},
      {"EPIPE", EPIPE, DeviceIoError, DeviceIoError, DeviceIoError, DeviceIoError},
      {"ENAMETOOLONG", ENAMETOOLONG, BadFileName, BadFileName, BadFileName, BadFileName},
      {"any other", EINVAL, FileNotFound, TooManyFiles, PathFileAccessError, PathFileAccessError},
      {"any other", EAGAIN, FileNotFound, TooManyFiles, PathFileAccessError, PathFileAccessError},
  };
  put("DATA.dat", "some data\r\n");
  put("OLD.inc", "old");
  // Written in place: a file with two names.
  put("TWO.inc", "old");
  // The second name makes the writing go in place, which brings in the request that cuts off the
  // old contents.
  std::filesystem::create_hard_link(dir_ / "TWO.inc", dir_ / "LINK.inc");
  expectSystemErrorsByOperation(
      rows, [&](std::string_view file) { openData(file); },
      [&](std::string_view file) { openInclude(file); });
  // The reason is the system's own words (strerror).
  EXPECT_EQ(withReason("", EACCES), std::string(": ") + std::strerror(EACCES));
  // After all the refused requests the data file must still hold what was put there.
  EXPECT_EQ(contents("DATA.dat"), "some data\r\n");
}

// ENOENT and ENXIO depend on what the name leads to.
TEST_F(FailureText, ErrorNumbersThatDependOnTheName) {
  makeSocket("SOCKET");
  put("FILE", "");
  // Kept in variables because statusOfError takes the name by address.
  const std::string missing = name("MISSING"), inMissing = name("NODIR/X"), socket = name("SOCKET");
  EXPECT_EQ(statusOfError(ENOENT, &missing), OsStatus::FileNotFound);
  // The same number as above, but here the directory NODIR is missing too, so the path is at fault
  // and not the file.
  EXPECT_EQ(statusOfError(ENOENT, &inMissing), OsStatus::PathNotFound);
  // ENXIO on a socket counts as a refusal, which is why the socket cases of the first test expect
  // PathFileAccessError and not the DeviceUnavailable of the table.
  EXPECT_EQ(statusOfError(ENXIO, &socket), OsStatus::AccessDenied);
  // A FIFO that no program reads, opened for writing.
  ASSERT_EQ(::mkfifo(name("FIFO").c_str(), 0600), 0);
  const std::string fifo = name("FIFO");
  EXPECT_EQ(statusOfError(ENXIO, &fifo), OsStatus::AccessDenied);
  // Nothing under this name is a socket or a FIFO, so ENXIO keeps its plain meaning of a device
  // that is not there.
  EXPECT_EQ(statusOfError(ENXIO, &missing), OsStatus::NoDevice);
}

}  // namespace
}  // namespace sg::test
