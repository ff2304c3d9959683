// What a handle and a directory tell of themselves on Windows: the device information of a
// handle, the working directory, a directory's names and a path's identity.
#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "services/files/os_windows.h"
#include "services/text/unicode.h"

namespace sg::windows {

namespace {

// FILETIME counts 100 ns steps since 1601; 1970 is 11644473600 s later.
std::int64_t nanosecondsSinceEpoch(FILETIME time) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - 116444736000000000) * 100;
}

std::string currentDirectoryText(DWORD* error) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetCurrentDirectoryW(static_cast<DWORD>(path.size()), path.data());
    if (length == 0) {
      *error = ::GetLastError();
      return {};
    }
    if (length < path.size()) {
      path.resize(length);
      return utf8Text(path);
    }
    path.resize(length);
  }
}

}  // namespace

OsResult systemDeviceInformation(OsHandle handle, DeviceInfo* info) {
  const HANDLE target = systemHandle(handle);
  ::SetLastError(ERROR_SUCCESS);
  const DWORD type = ::GetFileType(target);
  if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != ERROR_SUCCESS) return lastFailure();
  *info = DeviceInfo{};
  info->charDevice = type == FILE_TYPE_CHAR;
  if (type == FILE_TYPE_DISK) {
    BY_HANDLE_FILE_INFORMATION file{};
    if (!::GetFileInformationByHandle(target, &file)) return lastFailure();
    info->regularFile = (file.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (info->regularFile) {
      info->size = (static_cast<std::uint64_t>(file.nFileSizeHigh) << 32) | file.nFileSizeLow;
      info->links = file.nNumberOfLinks;
      info->modified = nanosecondsSinceEpoch(file.ftLastWriteTime);
    }
    info->identity = identityOf(file);
  } else {
    // A device or a pipe has no file index; its handle tells it apart from the files.
    info->identity = {0, static_cast<std::uint64_t>(static_cast<std::uint32_t>(handle))};
  }
  if (info->charDevice && isConsole(target)) {
    CONSOLE_SCREEN_BUFFER_INFO screen{};
    if (::GetConsoleScreenBufferInfo(target, &screen)) {
      info->consoleOut = true;
      info->columns = screen.dwSize.X;
    } else {
      info->consoleIn = true;
    }
  }
  return OsStatus::Ok;
}

OsResult systemCurrentDirectory(std::string* directory) {
  DWORD error = ERROR_SUCCESS;
  std::string path = currentDirectoryText(&error);
  if (path.empty()) return failure(error);
  *directory = std::move(path);
  return OsStatus::Ok;
}

OsResult systemScanDirectory(const std::string& path, DirectoryVisitor visit, void* context) {
  std::wstring pattern;
  if (!systemPath(path, &pattern)) return failure(ERROR_NO_UNICODE_TRANSLATION);
  if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? OsResult(OsStatus::Ok) : failure(error);
  }
  DWORD error = ERROR_SUCCESS;
  do {
    const std::wstring_view name = entry.cFileName;
    if (name != L"." && name != L"..") visit(context, utf8Text(name));
  } while (::FindNextFileW(search, &entry));
  error = ::GetLastError();
  ::FindClose(search);
  if (error != ERROR_NO_MORE_FILES) return failure(error);
  return OsStatus::Ok;
}

// The volume's serial number and the file's index on it: two names of the same file, by
// any path, a hard link or a symbolic link (which the opening follows), have the same.
OsResult systemIdentity(const std::string& path, FileIdentity* identity) {
  OsHandle handle = 0;
  const OsResult opened = openWith(path, 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, &handle);
  if (!opened.ok()) {
    return opened == OsStatus::PathNotFound ? OsResult(OsStatus::FileNotFound, opened.error)
                                            : opened;
  }
  // A device (NUL, CON, ...) is no file: no file can be the same as it.
  const HANDLE file = LongToHandle(handle);
  if (::GetFileType(file) != FILE_TYPE_DISK) {
    ::CloseHandle(file);
    return OsStatus::FileNotFound;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(file, &info) != 0;
  const DWORD error = ::GetLastError();
  ::CloseHandle(file);
  if (!known) return failure(error);
  *identity = identityOf(info);
  return OsStatus::Ok;
}

}  // namespace sg::windows
