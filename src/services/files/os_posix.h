// The POSIX table of the system calls, in three files by concern: opening, reading, writing
// and closing, with the one table of the system's error numbers (os_system.cpp); what a
// handle and a directory tell of themselves (os_directories_posix.cpp); and the include
// file's replacement (os_replace_posix.cpp). This header holds what they share.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "services/files/os.h"

namespace sg::posix {

// The directory that would hold `path`.
inline std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A call made again for as long as a signal interrupts it (EINTR), so that no request
// fails for a signal that the process survives.
template <typename Call>
inline auto again(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

// The answer for the system's error number `error`, about the file `path` when one is named.
inline OsResult failure(int error, const std::string* path = nullptr) {
  return OsResult(statusOfError(error, path), error);
}

// The identity (device and node) of a file that stat(2) described.
inline FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// What a handle and a directory tell of themselves (os_directories_posix.cpp).
OsResult systemDeviceInformation(OsHandle handle, DeviceInfo* info);
OsResult systemCurrentDirectory(std::string* directory);
OsResult systemScanDirectory(const std::string& path, DirectoryVisitor visit, void* context);
OsResult systemIdentity(const std::string& path, FileIdentity* identity);

// Writing (os_system.cpp), which the replacement's move into the old file uses too.
OsResult systemWrite(OsHandle handle, const unsigned char* bytes, std::size_t size,
                     std::size_t* stored);

// The include file's replacement (os_replace_posix.cpp).
OsResult systemCreateReplacement(OsHandle original, Replacement* replacement);
OsResult systemPutInPlace(Replacement& replacement);
OsResult systemLock(OsHandle handle);
OsResult systemMoveInPlace(Replacement& replacement, OsHandle original);

}  // namespace sg::posix
