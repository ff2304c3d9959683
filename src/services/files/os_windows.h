// The Windows table of the system calls, in three files by concern: opening, reading,
// writing and closing, with the one table of the system's error numbers (os_windows.cpp);
// what a handle and a directory tell of themselves (os_directories_windows.cpp); and the
// include file's replacement, with the closing of its original (os_replace_windows.cpp).
// This header holds what they share.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "services/files/os.h"

namespace sg::windows {

// The name that the system is asked for: wide characters, "\\" between the components, and
// a path too long for the ordinary calls given the prefix that lifts their limit. False when
// the path is no UTF-8.
bool systemPath(const std::string& path, std::wstring* name);

// The path of the file that `handle` is open on, as the system resolved it (every link
// followed), without the prefix of the long form. False when the system cannot tell it.
bool openedPath(HANDLE handle, std::string* path);

// The system's handle for a handle of the table.
HANDLE systemHandle(OsHandle handle);

// The answer for the system's error number `error`, and for the calling thread's last one.
OsResult failure(DWORD error);
OsResult lastFailure();

// Opens `path` for `access` with CreateFileW, shared with every other program.
OsResult openWith(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                  OsHandle* handle);

// Whether `handle` is a console's.
inline bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

inline FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// What a handle and a directory tell of themselves (os_directories_windows.cpp).
OsResult systemDeviceInformation(OsHandle handle, DeviceInfo* info);
OsResult systemCurrentDirectory(std::string* directory);
OsResult systemScanDirectory(const std::string& path, DirectoryVisitor visit, void* context);
OsResult systemIdentity(const std::string& path, FileIdentity* identity);

// The include file's replacement and the closing of a handle, which may be a replaced
// original's (os_replace_windows.cpp).
OsResult systemClose(OsHandle handle);
OsResult systemCreateReplacement(OsHandle original, Replacement* replacement);
OsResult systemPutInPlace(Replacement& replacement);
OsResult systemLock(OsHandle handle);
OsResult systemMoveInPlace(Replacement& replacement, OsHandle original);

}  // namespace sg::windows
