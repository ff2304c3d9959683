// The Windows table of the system calls, through the channels: the system's error numbers
// by operation (as the manual page gives them), drives, the file system's own lookup of a
// name, names beyond the ANSI code page, the system's devices and the same-file check.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "services/files/names.h"
#include "services/files/testing/os_faults.h"
#include "support/channel_test.h"

namespace sg::test {
namespace {

namespace fs = std::filesystem;

class WindowsTable : public ChannelTest {
 protected:
  void openData(std::string_view file) { openChannel(name(file), 1, ChannelMode::Read); }
  void openInclude(std::string_view file) { openChannel(name(file), 2, ChannelMode::Write); }
  std::string firstLine() {
    Text line;
    if (atEnd(1) != 0) return "(at its end)";
    selectInput(1);
    readLine(line);
    return line;
  }
};

// Every error number of the table, and the RunError that it becomes when opening for
// reading, opening for writing, reading, and writing, cutting or closing a file; the manual
// page's table (ERRORS OF THE SYSTEM, on Windows) must say the same.
TEST_F(WindowsTable, TheSystemsErrorNumbersByOperation) {
  using enum ErrorCode;
  const std::vector<SystemErrorRow> rows{
      {"ERROR_PATH_NOT_FOUND", static_cast<int>(ERROR_PATH_NOT_FOUND), PathNotFound, PathNotFound,
       PathNotFound, PathNotFound},
      {"ERROR_BAD_NETPATH", static_cast<int>(ERROR_BAD_NETPATH), PathNotFound, PathNotFound,
       PathNotFound, PathNotFound},
      {"ERROR_BAD_NET_NAME", static_cast<int>(ERROR_BAD_NET_NAME), PathNotFound, PathNotFound,
       PathNotFound, PathNotFound},
      {"ERROR_DIRECTORY", static_cast<int>(ERROR_DIRECTORY), PathNotFound, PathNotFound,
       PathNotFound, PathNotFound},
      {"ERROR_ACCESS_DENIED", static_cast<int>(ERROR_ACCESS_DENIED), PathFileAccessError,
       PathFileAccessError, PathFileAccessError, PathFileAccessError},
      {"ERROR_INVALID_ACCESS", static_cast<int>(ERROR_INVALID_ACCESS), PathFileAccessError,
       PathFileAccessError, PathFileAccessError, PathFileAccessError},
      {"ERROR_CANT_ACCESS_FILE", static_cast<int>(ERROR_CANT_ACCESS_FILE), PathFileAccessError,
       PathFileAccessError, PathFileAccessError, PathFileAccessError},
      {"ERROR_INVALID_DRIVE", static_cast<int>(ERROR_INVALID_DRIVE), DeviceUnavailable,
       DeviceUnavailable, DeviceUnavailable, DeviceUnavailable},
      {"ERROR_BAD_UNIT", static_cast<int>(ERROR_BAD_UNIT), DeviceUnavailable, DeviceUnavailable,
       DeviceUnavailable, DeviceUnavailable},
      {"ERROR_DEV_NOT_EXIST", static_cast<int>(ERROR_DEV_NOT_EXIST), DeviceUnavailable,
       DeviceUnavailable, DeviceUnavailable, DeviceUnavailable},
      {"ERROR_WRITE_PROTECT", static_cast<int>(ERROR_WRITE_PROTECT), PermissionDenied,
       PermissionDenied, PermissionDenied, PermissionDenied},
      {"ERROR_SHARING_VIOLATION", static_cast<int>(ERROR_SHARING_VIOLATION), PermissionDenied,
       PermissionDenied, PermissionDenied, PermissionDenied},
      {"ERROR_LOCK_VIOLATION", static_cast<int>(ERROR_LOCK_VIOLATION), PermissionDenied,
       PermissionDenied, PermissionDenied, PermissionDenied},
      {"ERROR_USER_MAPPED_FILE", static_cast<int>(ERROR_USER_MAPPED_FILE), PermissionDenied,
       PermissionDenied, PermissionDenied, PermissionDenied},
      {"ERROR_DISK_FULL", static_cast<int>(ERROR_DISK_FULL), FileNotFound, TooManyFiles, DiskFull,
       DiskFull},
      {"ERROR_HANDLE_DISK_FULL", static_cast<int>(ERROR_HANDLE_DISK_FULL), FileNotFound,
       TooManyFiles, DiskFull, DiskFull},
      {"ERROR_DISK_QUOTA_EXCEEDED", 1295, FileNotFound, TooManyFiles, DiskFull, DiskFull},
      {"ERROR_FILE_TOO_LARGE", static_cast<int>(ERROR_FILE_TOO_LARGE), FileNotFound, TooManyFiles,
       DiskFull, DiskFull},
      {"ERROR_TOO_MANY_OPEN_FILES", static_cast<int>(ERROR_TOO_MANY_OPEN_FILES), FileNotFound,
       TooManyFiles, PathFileAccessError, PathFileAccessError},
      {"ERROR_NOT_ENOUGH_MEMORY", static_cast<int>(ERROR_NOT_ENOUGH_MEMORY), OutOfMemory,
       OutOfMemory, OutOfMemory, OutOfMemory},
      {"ERROR_OUTOFMEMORY", static_cast<int>(ERROR_OUTOFMEMORY), OutOfMemory, OutOfMemory,
       OutOfMemory, OutOfMemory},
      {"ERROR_NO_SYSTEM_RESOURCES", static_cast<int>(ERROR_NO_SYSTEM_RESOURCES), OutOfMemory,
       OutOfMemory, OutOfMemory, OutOfMemory},
      {"ERROR_NOT_READY", static_cast<int>(ERROR_NOT_READY), DiskNotReady, DiskNotReady,
       DiskNotReady, DiskNotReady},
      {"ERROR_WRITE_FAULT", static_cast<int>(ERROR_WRITE_FAULT), DeviceFault, DeviceFault,
       DeviceFault, DeviceFault},
      {"ERROR_OUT_OF_PAPER", static_cast<int>(ERROR_OUT_OF_PAPER), OutOfPaper, OutOfPaper,
       OutOfPaper, OutOfPaper},
      {"ERROR_UNRECOGNIZED_MEDIA", static_cast<int>(ERROR_UNRECOGNIZED_MEDIA), DiskMediaError,
       DiskMediaError, DiskMediaError, DiskMediaError},
      {"ERROR_CRC", static_cast<int>(ERROR_CRC), DeviceIoError, DeviceIoError, DeviceIoError,
       DeviceIoError},
      {"ERROR_SECTOR_NOT_FOUND", static_cast<int>(ERROR_SECTOR_NOT_FOUND), DeviceIoError,
       DeviceIoError, DeviceIoError, DeviceIoError},
      {"ERROR_READ_FAULT", static_cast<int>(ERROR_READ_FAULT), DeviceIoError, DeviceIoError,
       DeviceIoError, DeviceIoError},
      {"ERROR_GEN_FAILURE", static_cast<int>(ERROR_GEN_FAILURE), DeviceIoError, DeviceIoError,
       DeviceIoError, DeviceIoError},
      {"ERROR_IO_DEVICE", static_cast<int>(ERROR_IO_DEVICE), DeviceIoError, DeviceIoError,
       DeviceIoError, DeviceIoError},
      {"ERROR_NO_DATA", static_cast<int>(ERROR_NO_DATA), DeviceIoError, DeviceIoError,
       DeviceIoError, DeviceIoError},
      {"ERROR_FILENAME_EXCED_RANGE", static_cast<int>(ERROR_FILENAME_EXCED_RANGE), BadFileName,
       BadFileName, BadFileName, BadFileName},
      {"ERROR_BUFFER_OVERFLOW", static_cast<int>(ERROR_BUFFER_OVERFLOW), BadFileName, BadFileName,
       BadFileName, BadFileName},
      {"any other", static_cast<int>(ERROR_INVALID_PARAMETER), FileNotFound, TooManyFiles,
       PathFileAccessError, PathFileAccessError},
  };
  put("DATA.dat", "some data\r\n");
  put("OLD.inc", "old");
  put("TWO.inc", "old");
  fs::create_hard_link(dir_ / "TWO.inc", dir_ / "LINK.inc");
  expectSystemErrorsByOperation(
      rows, [&](std::string_view file) { openData(file); },
      [&](std::string_view file) { openInclude(file); });
  // The reason is the system's own words for the number.
  EXPECT_GT(withReason("", ERROR_SHARING_VIOLATION).size(), 10u);
  EXPECT_EQ(contents("DATA.dat"), "some data\r\n");
  // The system's own answer for a file that is not there.
  EXPECT_EQ(failureOf([&] { openData("MISSING.dat"); }).code,
            reportedNumber(ErrorCode::FileNotFound));
  EXPECT_EQ(failureOf([&] { openData("NODIR/X.dat"); }).code,
            reportedNumber(ErrorCode::PathNotFound));
}

// The current drive is the working directory's, and another drive is there when the system
// has it.
TEST_F(WindowsTable, DrivesAreTheSystemsDrives) {
  const std::string here = fs::current_path().string();
  ASSERT_EQ(here[1], ':');
  const char drive = static_cast<char>(std::toupper(static_cast<unsigned char>(here[0])));
  const std::string driveText(1, drive);
  EXPECT_EQ(parseFileName("test.dat").fullPath, driveText + ":\\TEST.DAT");
  EXPECT_EQ(parseFileName("\\mol\\test.dat").fullPath, driveText + ":\\MOL\\TEST.DAT");
  // The drive as given, with its current directory: the working directory on the drive
  // that holds it.
  put("DRIVE.dat", "on this drive\r\n");
  openChannel(std::string{static_cast<char>(std::tolower(drive)), ':'} + name("DRIVE.dat"), 1,
              ChannelMode::Read);
  EXPECT_EQ(firstLine(), "on this drive");
  closeEverything();
  const DWORD drives = ::GetLogicalDrives();
  char missing = 0;
  for (char letter = 'Z'; letter >= 'A'; --letter) {
    if ((drives >> (letter - 'A') & 1u) == 0) missing = letter;
  }
  ASSERT_NE(missing, 0);
  EXPECT_EQ(raisedBy([&] {
              parseFileName(std::string{missing, ':'} + "TEST.dat");
            }),
            ErrorCode::DeviceUnavailable);
}

// The file system finds a name in any case, a directory also under the name as given when
// its shaped name is not there, and names beyond the ANSI code page through wide characters.
TEST_F(WindowsTable, TheFileSystemsOwnLookup) {
  put("mixed.dat", "lower case on disk\r\n");
  openData("MIXED.DAT");
  EXPECT_EQ(firstLine(), "lower case on disk");
  closeEverything();

  fs::create_directory(dir_ / "molecules");
  put("molecules/benzene.dat", "in molecules\r\n");
  openData("molecules/BENZENE.dat");
  EXPECT_EQ(firstLine(), "in molecules");
  closeEverything();

  const fs::path wide = dir_ / fs::path(L"K\u00e4se\u6c34.dat");
  {
    std::ofstream out(wide, std::ios::binary);
    out << "wide\r\n";
  }
  openData("K\xc3\xa4se\xe6\xb0\xb4.dat");  // the same name in UTF-8
  EXPECT_EQ(firstLine(), "wide");
  closeEverything();
  openInclude("K\xc3\xa4SE\xe6\xb0\xb4.inc");
  selectOutput(2);
  writeText("out", true);
  closeAll();
  EXPECT_EQ(contents("K\xc3\xa4SE\xe6\xb0\xb4.inc").size(), 0u);  // no such narrow name
  std::ifstream in(dir_ / fs::path(L"K\u00e4SE\u6c34.inc"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "out\r\n");
}

// NUL is the system's null device in any directory and with any suffix: nothing to read,
// and everything written is taken.
TEST_F(WindowsTable, TheSystemsNullDevice) {
  openData("NUL.dat");
  EXPECT_EQ(atEnd(1), -1);
  openChannel(name("nul.inc"), 2, ChannelMode::Write);
  selectOutput(2);
  writeText(std::string(1000, 'x'), true);
  closeAll();
  EXPECT_FALSE(exists("nul.inc"));
}

// Two names of one file have the same volume and file index: a hard link to the data file
// is never opened for writing.
TEST_F(WindowsTable, AHardLinkToTheDataFileIsTheSameFile) {
  put("B.dat", "the data\r\n");
  ASSERT_TRUE(::CreateHardLinkW((dir_ / "B.inc").wstring().c_str(),
                                (dir_ / "B.dat").wstring().c_str(), nullptr));
  openData("B.dat");
  EXPECT_EQ(failureOf([&] { openInclude("B.inc"); }).code,
            reportedNumber(ErrorCode::FileAlreadyOpen));
  closeEverything();
  EXPECT_EQ(contents("B.dat"), "the data\r\n");
}

// A file with one name is written to a new file beside it, which takes its place when the
// channel closes; one left behind by a run that was killed goes; a file with two names is
// written in place, so that both show the new contents.
TEST_F(WindowsTable, TheIncludeFileIsReplacedWholeWhenClosed) {
  put("OLD.inc", std::string(5000, 'o'));
  put(".OLD.inc.sphergen-1-0", "left behind");
  openInclude("OLD.inc");
  selectOutput(2);
  writeText("new", true);
  EXPECT_EQ(contents("OLD.inc"), std::string(5000, 'o'));  // whole as it was until closed
  closeAll();
  EXPECT_EQ(contents("OLD.inc"), "new\r\n");
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"OLD.inc"});

  put("TWO.inc", std::string(5000, 't'));
  fs::create_hard_link(dir_ / "TWO.inc", dir_ / "LINK.inc");
  openInclude("TWO.inc");
  selectOutput(2);
  writeText("both", true);
  closeAll();
  EXPECT_EQ(contents("TWO.inc"), "both\r\n");
  EXPECT_EQ(contents("LINK.inc"), "both\r\n");
}

}  // namespace
}  // namespace sg::test
