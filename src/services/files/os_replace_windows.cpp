// The include file's replacement on Windows: made beside the include file and put in place
// by a rename through its own handle; and the closing of a handle, which knows the
// originals that the replacements stand for.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "services/files/os_windows.h"
#include "services/text/unicode.h"

namespace sg::windows {

namespace {

// The originals of the replacements not yet put in place, by the replacement's handle, and
// the originals that putInPlace had to close itself (see there): their own close is then
// done already.
std::vector<std::pair<OsHandle, OsHandle>> gOriginals;
std::vector<OsHandle> gClosedOriginals;

}  // namespace

OsResult systemClose(OsHandle handle) {
  if (const auto closed = std::find(gClosedOriginals.begin(), gClosedOriginals.end(), handle);
      closed != gClosedOriginals.end()) {
    gClosedOriginals.erase(closed);
    return OsStatus::Ok;
  }
  if (!::CloseHandle(systemHandle(handle))) return lastFailure();
  return OsStatus::Ok;
}

// ---- Replacements -----------------------------------------------------------------------
//
// A replacement is a file named ".NAME.sphergen-PID-N" beside NAME, opened with the right to
// rename it and shared with no program that would delete it: a name left behind by a
// process that was killed tells itself apart from one in use, as the next replacement of
// NAME can delete it. It is put in place by a rename through its own handle, which stays
// open.

namespace {

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}
std::string baseNameOf(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}
std::string temporaryPrefix(const std::string& target) {
  return "." + baseNameOf(target) + ".sphergen-";
}

// Deletes the replacements of `target` that no living process holds open.
void removeAbandoned(const std::string& target) {
  const std::string directory = directoryOf(target);
  std::wstring pattern;
  if (!systemPath(directory + "\\" + temporaryPrefix(target) + "*", &pattern)) return;
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(pattern.c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::wstring name;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
        systemPath(directory + "\\" + utf8Text(entry.cFileName), &name)) {
      ::DeleteFileW(name.c_str());  // refused while its maker has it open
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
}

}  // namespace

OsResult systemCreateReplacement(OsHandle original, Replacement* replacement) {
  const HANDLE file = systemHandle(original);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
    return OsStatus::Failed;
  }
  std::string target;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !windows::openedPath(file, &target)) {
    return OsStatus::Failed;
  }
  // The name must still lead to the open file (it has not been removed or renamed since).
  FileIdentity named;
  if (!systemIdentity(target, &named).ok() || named != identityOf(info)) return OsStatus::Failed;
  removeAbandoned(target);
  static std::atomic<unsigned> count{0};
  const std::string temporary = directoryOf(target) + "\\" + temporaryPrefix(target) +
                                std::to_string(::GetCurrentProcessId()) + "-" +
                                std::to_string(count.fetch_add(1));
  std::wstring name;
  if (!systemPath(temporary, &name)) return failure(ERROR_NO_UNICODE_TRANSLATION);
  const DWORD attributes =
      info.dwFileAttributes & (FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
  const HANDLE made =
      ::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                    attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL, nullptr);
  if (made == INVALID_HANDLE_VALUE) return lastFailure();
  replacement->handle = HandleToLong(made);
  gOriginals.emplace_back(replacement->handle, original);
  replacement->target = target;
  replacement->temporary = temporary;
  return OsStatus::Ok;
}

namespace {

// The layout of FILE_RENAME_INFO, whose first member is a flag word in the extended form
// (FileRenameInfoEx) and a byte in the plain one (FileRenameInfo): a flag word of 1 asks
// for the name to be replaced in both.
struct RenameInformation {
  DWORD flags;
  HANDLE root;
  DWORD length;  // of the name, in bytes
  wchar_t name[1];
};
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;  // the old file may stay open elsewhere
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

DWORD renameOver(HANDLE handle, const std::wstring& target) {
  std::vector<unsigned char> storage(sizeof(RenameInformation) + target.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<RenameInformation*>(storage.data());
  rename->root = nullptr;
  rename->length = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->name);
  rename->name[target.size()] = L'\0';
  const auto size = static_cast<DWORD>(storage.size());
  // POSIX semantics (Windows 10 1809 and later) let the old file stay open, as the
  // channel's handle on it does; the plain rename is the fall-back.
  rename->flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  if (::SetFileInformationByHandle(handle, kFileRenameInfoEx, rename, size)) return ERROR_SUCCESS;
  rename->flags = kRenameReplaceIfExists;
  if (::SetFileInformationByHandle(handle, FileRenameInfo, rename, size)) return ERROR_SUCCESS;
  return ::GetLastError();
}

void deleteByHandle(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{TRUE};
  ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition);
}

}  // namespace

// Windows has no handle on a directory to rename relative to here: the name is looked at
// and replaced by its path. Only a plain file, or no file, is replaced; a directory, a
// device or a link put there since (a reparse point) stays as it is.
OsResult systemPutInPlace(Replacement& replacement) {
  const HANDLE handle = LongToHandle(replacement.handle);
  std::wstring path;
  if (systemPath(replacement.target, &path)) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
      replacement.found =
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Replacement::Found::Directory
          : (attributes & FILE_ATTRIBUTE_DEVICE) != 0  ? Replacement::Found::Device
                                                       : Replacement::Found::SymbolicLink;
      deleteByHandle(handle);
      return OsResult(OsStatus::AccessDenied, 0);
    }
  }
  // The files to spare stay as they are.
  FileIdentity named;
  if (systemIdentity(replacement.target, &named).ok() &&
      std::find(replacement.spare.begin(), replacement.spare.end(), named) !=
          replacement.spare.end()) {
    replacement.found = Replacement::Found::OpenFile;
    deleteByHandle(handle);
    return OsResult(OsStatus::AccessDenied, 0);
  }
  OsHandle original = -1;
  if (const auto found =
          std::find_if(gOriginals.begin(), gOriginals.end(),
                       [&](const auto& entry) { return entry.first == replacement.handle; });
      found != gOriginals.end()) {
    original = found->second;
    gOriginals.erase(found);
  }
  std::wstring target;
  if (!systemPath(replacement.target, &target)) return failure(ERROR_NO_UNICODE_TRANSLATION);
  if (!target.starts_with(L"\\\\")) target.insert(0, L"\\\\?\\");
  DWORD error = renameOver(handle, target);
  // Without POSIX semantics (before Windows 10 1809, or a file system without them) no
  // file that is open can be replaced, and the channel still holds the old file open,
  // though it writes nothing through it: that handle is closed here, and its close later
  // is done already.
  if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) && original >= 0 &&
      ::CloseHandle(systemHandle(original))) {
    gClosedOriginals.push_back(original);
    error = renameOver(handle, target);
  }
  if (error == ERROR_SUCCESS) return OsStatus::Ok;
  deleteByHandle(handle);
  return failure(error);
}

// The whole file locked (LockFileEx, waiting): another run's lock waits until this handle
// is closed. The lock keeps other programs from writing the file meanwhile as well.
OsResult systemLock(OsHandle handle) {
  OVERLAPPED from{};
  if (!::LockFileEx(systemHandle(handle), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &from)) {
    return lastFailure();
  }
  return OsStatus::Ok;
}

// Windows gives no room back from the middle of a file that is not sparse: a replacement
// that meets a full medium stays as it was, and the run ends with the full medium.
OsResult systemMoveInPlace(Replacement&, OsHandle) { return OsStatus::Failed; }

}  // namespace sg::windows
