// The operating system as the channels see it: a small table of calls with a result status.
//
// Every request that the channels and the console make of the operating system goes
// through the table returned by os(). The table in use can be replaced (useOsCalls) or
// wrapped (testing/os_faults.h, a library of the tests only), so that a test can make any
// call fail with a chosen answer, or store fewer bytes than asked, and then look at what
// the channels did. The cost is one indirect call per request, and the channels make one
// request per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sg {

using OsHandle = int;

constexpr OsHandle kStandardInput = 0;
constexpr OsHandle kStandardOutput = 1;

// The answers of the operating system, as the channels tell them apart. The system table
// maps its error numbers onto them in one table (os_system.cpp); the channels turn each
// into the RunError of the operation that met it (channel_table.cpp and the stages).
enum class OsStatus : std::uint8_t {
  Ok,
  FileNotFound,    // the file does not exist, its directory does
  PathNotFound,    // a directory of the path does not exist, or is no directory
  AccessDenied,    // the system refuses access to the file (permissions, a link loop, a
                   // directory or a socket where a file should be)
  WriteProtected,  // the file lies on a medium mounted read-only
  InUse,           // the file is busy: locked, or in use by another program
  NoSpace,         // the medium is full, or the file may grow no further
  NoHandle,        // no free handle
  NoMemory,        // the system has no memory for the request
  NoDevice,        // the device behind the name does not exist
  DeviceError,     // the device reports an input or output error
  NameTooLong,     // the path is longer than the system takes
  NotReady,        // the drive or device is not ready (no medium in it, a printer offline)
  WriteFault,      // the device reports a fault while writing
  OutOfPaper,      // a printer out of paper
  UnknownMedia,    // a medium whose kind the drive cannot read
  Failed,          // any other failure
};

// An answer and, beside it, the system's own error number (errno) that it was made from:
// 0 for success, and for a failure that the system gave no number for (a planned fault, a
// short write). Compares with an OsStatus by its status.
struct OsResult {
  OsStatus status = OsStatus::Ok;
  int error = 0;

  constexpr OsResult() = default;
  constexpr OsResult(OsStatus answer, int number = 0) : status(answer), error(number) {}
  constexpr bool ok() const { return status == OsStatus::Ok; }
  friend constexpr bool operator==(OsResult result, OsStatus answer) {
    return result.status == answer;
  }
};

// What a name finally leads to, after every symbolic link is followed: the device that
// holds it and its number there. Two names of the same file, by any path or any link,
// have the same identity.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t file = 0;
  friend constexpr bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct DeviceInfo {
  bool charDevice = false;   // a character device rather than a file on a disk
  bool regularFile = false;  // a plain file on a disk (no directory, FIFO, socket or device)
  std::uint64_t size = 0;    // a plain file's length in bytes, as it was when looked at
  bool consoleOut = false;   // the device is the console (a terminal)
  bool consoleIn = false;
  int columns = 0;        // a terminal's column count; 0 when it reports none
  FileIdentity identity;  // the file or device that the handle is open on
  // For a plain file: the names that lead to it (hard links), and when its contents last
  // changed (nanoseconds since the epoch).
  std::uint64_t links = 0;
  std::int64_t modified = 0;
  // The file lies on a mount that shows the files of other file systems under a device of
  // its own (an overlay): the same file may then have another identity through another
  // path, with the same file number.
  bool layeredMount = false;
};

// A new file that is to take the place of an open file when it is complete (see
// createReplacement): the handle it is written through, and what the system needs to put
// it in place. The fields other than `handle` belong to the system's table.
struct Replacement {
  OsHandle handle = -1;
  std::string target;     // the file it replaces, every symbolic link followed
  std::string temporary;  // the name it has until then; empty when it has none
  // The directory that held the file it replaces when it was made, and that file's name
  // there: it is made, looked at and put in place relative to that directory, wherever
  // its path leads by then. -1 where the system has no such handle.
  OsHandle directory = -1;
  std::string name;
  // Files whose names it must never take: when the name of the file it replaces leads to
  // one of them (a link put in its place meanwhile), it is not put in place.
  std::vector<FileIdentity> spare;
  // Why putInPlace refused it, when it found something else than a plain file under the
  // name (or one of `spare`).
  enum class Found : std::uint8_t {
    Nothing,
    OpenFile,  // a file of `spare`
    Directory,
    Fifo,
    Socket,
    Device,
    SymbolicLink,
    Other,
  };
  Found found = Found::Nothing;
};

// One entry per kind of request. The order of the members of OsCalls follows this list.
enum class OsCallKind : std::uint8_t {
  OpenRead,
  OpenWrite,
  Create,
  Read,
  Write,
  Truncate,
  Close,
  DeviceInformation,
  CurrentDirectory,
  ScanDirectory,
  Identity,
  CreateReplacement,
  PutInPlace,
  Lock,
  MoveInPlace,
};
constexpr int kOsCallKinds = 15;

// Called once for each name that scanDirectory meets, with the `context` given to it.
using DirectoryVisitor = void (*)(void* context, std::string_view name);

struct OsCalls {
  // Opens an existing file with read access. A directory is refused (AccessDenied).
  OsResult (*openRead)(const std::string& path, OsHandle* handle);
  // Opens an existing file with write access only; its contents stay as they are. Never
  // waits for another program: a FIFO that no program reads is refused at once
  // (AccessDenied).
  OsResult (*openWrite)(const std::string& path, OsHandle* handle);
  // Creates the file with length 0, open for writing. A file that is there by then (put
  // there since a look found none) is opened as it is: never cut, so that a link to
  // another file slipped in meanwhile costs that file nothing. Never waits, as openWrite.
  OsResult (*create)(const std::string& path, OsHandle* handle);
  // One read request for up to `size` bytes; `delivered` 0 means the end of the data.
  OsResult (*read)(OsHandle handle, unsigned char* buffer, std::size_t size,
                   std::size_t* delivered);
  // One write request; `stored` may be less than `size` (a full medium). On a failure,
  // `stored` still tells how many bytes went out before it.
  OsResult (*write)(OsHandle handle, const unsigned char* bytes, std::size_t size,
                    std::size_t* stored);
  // Cuts the file at its current position.
  OsResult (*truncateHere)(OsHandle handle);
  OsResult (*close)(OsHandle handle);
  OsResult (*deviceInformation)(OsHandle handle, DeviceInfo* info);
  // The process's working directory, as an absolute path.
  OsResult (*currentDirectory)(std::string* directory);
  // Hands every name in a directory ("." and ".." left out) to `visit`, one at a time and
  // in no particular order, keeping none of them: memory stays the same however large the
  // directory is.
  OsResult (*scanDirectory)(const std::string& path, DirectoryVisitor visit, void* context);
  // The identity of the file that `path` names, every symbolic link followed; the answer
  // FileNotFound when there is none (a dangling link included).
  OsResult (*identity)(const std::string& path, FileIdentity* identity);
  // Makes a new, empty file beside the plain file open on `original` (in the directory
  // that holds it, every symbolic link followed), open for writing, that is to take its
  // place when complete (putInPlace): no other program reaches it by a name meanwhile,
  // and a process that ends before putting it in place leaves the original as it was
  // (and at most a file that the next replacement beside it removes). It has the
  // original's permissions and owner. Refused (any answer but Ok) where the original
  // cannot be replaced so: the caller then writes the original in place.
  OsResult (*createReplacement)(OsHandle original, Replacement* replacement);
  // Puts the replacement in place of the file it replaces, in one step: a program that
  // opens that file's name afterwards finds the new file whole, one that has the old one
  // open keeps reading the old. The name is looked at right before, in the directory that
  // held the file when the replacement was made: a plain file there (the file of another
  // run that replaced it meanwhile: the last run wins), or no file, is replaced; a file of
  // `spare`, and anything but a plain file (a directory, a FIFO, a socket, a device, a
  // symbolic link put there since) is refused with the answer AccessDenied and no error
  // number, `found` telling what was there, and the name stays as it is. The
  // replacement's handle stays open either way; its directory's handle is given back.
  OsResult (*putInPlace)(Replacement& replacement);
  // Waits until no other program holds the lock of the file open on `handle` and takes it,
  // until the handle is closed: two runs that write one file in place write it one after
  // the other, and the last one leaves it whole. A refusal (a file system without locks)
  // is no failure of the writing: the caller writes the file all the same.
  OsResult (*lock)(OsHandle handle);
  // Gives up the replacement and writes what it holds into `original`, in place: the
  // original is cut at its start, then receives the replacement's bytes, whose room is
  // given back as they go, so that the move needs no more room than the two files held
  // before; the original's handle then stands at their end, for the writes that follow.
  // For a full medium, where the replacement cannot grow but the original in place can.
  // Refused before it began (the replacement's handle is still there), it leaves both
  // files as they were; refused after (the replacement is gone, its handle -1), the
  // original holds the part of the replacement's bytes that it received. Where the system
  // cannot move a replacement so, it refuses at once.
  OsResult (*moveInPlace)(Replacement& replacement, OsHandle original);
};

// The answer that the system's error number `error` stands for (the table in
// os_system.cpp). `path`, when given, is the name that the failed request was about: it
// tells a missing file from a missing directory, and a socket from a missing device.
OsStatus statusOfError(int error, const std::string* path = nullptr);

// `text` followed by ": " and the system's own words for error number `error` (strerror),
// or `text` alone for 0: "cannot open X: No such file or directory".
std::string withReason(std::string text, int error);

// Whether `result` is a failure for want of room: a full medium or a used-up quota (not a
// file grown beyond the largest one allowed, which room elsewhere would not cure).
bool mediumFull(OsResult result);

// The system's error number for a full medium (ENOSPC; ERROR_DISK_FULL on Windows), for a
// write that stored nothing and gave no number.
int diskFullError();

// The table in use.
const OsCalls& os();

// The operating system's own table.
const OsCalls& systemOsCalls();

// Puts `calls` in use (it must outlive its use); nullptr returns to the system's table.
// Returns the table that was in use before.
const OsCalls* useOsCalls(const OsCalls* calls);

}  // namespace sg
