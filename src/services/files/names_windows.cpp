// The names on Windows: the system's own drives and current directories, and its own
// lookup of each name, which ignores case and knows the system's device names (platform.h).
#include <windows.h>

#include <string>

#include "services/files/names_platform.h"
#include "services/files/os.h"
#include "services/text/unicode.h"

namespace sg {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// The root of the path `directory` ("D:\" of "D:\MOL\X", "\\SERVER\SHARE\" of a share).
std::string rootOf(const std::string& directory) {
  if (directory.size() >= 2 && directory[1] == ':') return directory.substr(0, 2) + "\\";
  if (directory.starts_with("\\\\")) {
    const std::size_t server = directory.find('\\', 2);
    const std::size_t share =
        server == std::string::npos ? std::string::npos : directory.find('\\', server + 1);
    return (share == std::string::npos ? directory : directory.substr(0, share)) + "\\";
  }
  return directory;
}

// How a full path on the drive of `directory` begins: its letter and ":", or, on a share
// that has no letter, the share itself.
Text driveOf(const std::string& directory) {
  if (directory.size() >= 2 && directory[1] == ':') return upperCase(directory.substr(0, 2));
  std::string root = rootOf(directory);
  root.pop_back();
  return upperCase(root);
}

// The current directory of drive `drive`, which the system keeps for each drive.
OsResult driveDirectory(char drive, std::string* directory) {
  const wchar_t name[] = {static_cast<wchar_t>(drive), L':', L'\0'};
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetFullPathNameW(name, MAX_PATH, path, nullptr);
  if (length == 0 || length >= MAX_PATH) {
    const DWORD error = length == 0 ? ::GetLastError() : DWORD{ERROR_FILENAME_EXCED_RANGE};
    return OsResult(statusOfError(static_cast<int>(error)), static_cast<int>(error));
  }
  *directory = utf8Text(std::wstring_view(path, length));
  return OsStatus::Ok;
}

bool driveExists(char drive) {
  if (drive < 'A' || drive > 'Z') return false;
  return (::GetLogicalDrives() >> (drive - 'A') & 1u) != 0;
}

// What the system finds for `path`: whether it is there, whether as a directory, and its
// name as the directory spells it.
struct Found {
  bool exists = false;
  bool directory = false;
  std::string spelling;
};

Found lookUp(const std::string& path) {
  Found found;
  const std::wstring name = wideText(path);
  const DWORD attributes = ::GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return found;
  found.exists = true;
  found.directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // The directory's own spelling of the name, when it lists the name (a device is no entry).
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(name.c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    const std::size_t slash = name.find_last_of(L"\\/");
    const std::wstring_view last =
        std::wstring_view(name).substr(slash == std::wstring::npos ? 0 : slash + 1);
    const std::wstring_view listed = entry.cFileName;
    if (::CompareStringOrdinal(listed.data(), static_cast<int>(listed.size()), last.data(),
                               static_cast<int>(last.size()), TRUE) == CSTR_EQUAL) {
      found.spelling = utf8Text(listed);
    }
    ::FindClose(search);
  }
  return found;
}

}  // namespace

NameStart startOfName(char drive, bool fromRoot, std::string_view name, std::string_view purpose) {
  NameStart start;
  if (drive != 0 && !driveExists(drive)) {
    refuseName(name, purpose, ErrorCode::DeviceUnavailable,
               "there is no drive " + std::string(1, drive) + ":");
  }
  std::string current;
  const OsResult found =
      drive == 0 ? os().currentDirectory(&current) : driveDirectory(drive, &current);
  if (!found.ok()) {
    refuseName(name, purpose, ErrorCode::DeviceUnavailable,
               withReason("the current directory of the drive cannot be found", found.error));
  }
  start.drive = driveOf(current);
  start.directory = fromRoot ? rootOf(current) : current;
  return start;
}

// Each component as the name gives it, shaped: the system's lookup ignores case, and a
// name that it resolves to one of its devices (NUL, CON, ...) opens that device. A
// directory that is not there under its shaped name (MOLECULE.S) is looked for under the
// name as given (MOLECULES), which is what the user meant.
HostPath findOnDisk(const FileName& name) {
  HostPath result;
  result.path = name.startDirectory;
  std::string shown = name.drive;
  for (std::size_t i = 0; i < name.shaped.size(); ++i) {
    if (name.shaped[i].empty()) {
      if (i == 0) shown.push_back('/');  // a name from the root
      continue;
    }
    const bool last = i + 1 == name.shaped.size();
    std::string path = result.path;
    if (!isSeparator(path.back())) path.push_back('\\');
    Found found = lookUp(path + name.shaped[i]);
    std::string component = name.shaped[i];
    if (!last && !found.directory && name.given[i] != name.shaped[i]) {
      if (Found asGiven = lookUp(path + name.given[i]); asGiven.directory) {
        found = std::move(asGiven);
        component = name.given[i];
      }
    }
    // The directory's own spelling, where it has the name: the path is then the one that
    // a listing shows.
    const std::string& spelled = found.spelling.empty() ? component : found.spelling;
    result.path = path + spelled;
    // What a listing shows: each part as its directory spells it, with '/' between.
    shown += spelled;
    if (last) {
      result.found = found.exists;
    } else {
      shown.push_back('/');
    }
  }
  result.shown = std::move(shown);
  return result;
}

}  // namespace sg
