// The operating system as the channels see it: a small table of calls with a result status.
//
// Every request that the channels and the console make of the operating system goes
// through the table returned by os(). The table in use can be replaced (useOsCalls) or
// wrapped (os_faults.h), so that a test can make any call fail with a chosen answer, or
// store fewer bytes than asked, and then look at what the channels did. The cost is one
// indirect call per request, and the channels make one request per block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace sg {

using OsHandle = int;

constexpr OsHandle kStandardInput = 0;
constexpr OsHandle kStandardOutput = 1;

// The answers of the operating system, as the channels tell them apart. The system table
// maps its error numbers onto them in one place (os_system.cpp).
enum class OsStatus : std::uint8_t {
  Ok,
  FileNotFound,  // the file does not exist, its directory does
  PathNotFound,  // a directory of the path does not exist, or is no directory
  AccessDenied,  // the system refuses access to the file (permissions, read-only medium)
  NoSpace,       // the medium is full, or the file may grow no further
  NoHandle,      // no free handle
  Failed,        // any other failure
};

struct DeviceInfo {
  bool charDevice = false;  // a character device rather than a file on a disk
  bool consoleOut = false;  // the device is the console (a terminal)
  bool consoleIn = false;
  int columns = 0;          // a terminal's column count; 0 when it reports none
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
  ListDirectory,
};
constexpr int kOsCallKinds = 10;

struct OsCalls {
  // Opens an existing file with read access. A directory is refused (AccessDenied).
  OsStatus (*openRead)(const std::string& path, OsHandle* handle);
  // Opens an existing file with write access only; its contents stay as they are.
  OsStatus (*openWrite)(const std::string& path, OsHandle* handle);
  // Creates the file (or cuts an existing one) with length 0, open for writing.
  OsStatus (*create)(const std::string& path, OsHandle* handle);
  // One read request for up to `size` bytes; `delivered` 0 means the end of the data.
  OsStatus (*read)(OsHandle handle, unsigned char* buffer, std::size_t size,
                   std::size_t* delivered);
  // One write request; `stored` may be less than `size` (a full medium).
  OsStatus (*write)(OsHandle handle, const unsigned char* bytes, std::size_t size,
                    std::size_t* stored);
  // Cuts the file at its current position.
  OsStatus (*truncateHere)(OsHandle handle);
  OsStatus (*close)(OsHandle handle);
  OsStatus (*deviceInformation)(OsHandle handle, DeviceInfo* info);
  // The process's working directory, as an absolute path.
  OsStatus (*currentDirectory)(std::string* directory);
  // The names in a directory ("." and ".." left out), sorted by byte value.
  OsStatus (*listDirectory)(const std::string& path, std::vector<std::string>* names);
};

// The table in use.
const OsCalls& os();

// The operating system's own table.
const OsCalls& systemOsCalls();

// Puts `calls` in use (it must outlive its use); nullptr returns to the system's table.
// Returns the table that was in use before.
const OsCalls* useOsCalls(const OsCalls* calls);

}  // namespace sg
