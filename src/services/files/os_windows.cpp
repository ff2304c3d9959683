// The system table of os.h on Windows.
//
// Paths travel through the program in UTF-8 and reach the system through its
// wide-character calls, so that a name beyond the ANSI code page is kept. A handle of the
// table is the system's handle as a number (the system keeps its handles within 32 bits),
// but for the standard handles 0, 1 and 2, which stand for standard input, output and
// error whatever the system's handles for them are. The error numbers of the answers are
// the system's own (GetLastError).
#include <windows.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <vector>

#include "services/files/os.h"
#include "services/text/unicode.h"

namespace sg {

namespace {

constexpr OsHandle kStandardError = 2;

// The name that the system is asked for: wide characters, "\\" between the components, and
// a path too long for the ordinary calls given the prefix that lifts their limit. False when
// the path is no UTF-8.
bool systemPath(const std::string& path, std::wstring* name) {
  name->clear();
  if (path.empty()) return true;
  const int length = static_cast<int>(path.size());
  const int size =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, nullptr, 0);
  if (size <= 0) return false;
  name->resize(static_cast<std::size_t>(size));
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), length, name->data(), size);
  std::replace(name->begin(), name->end(), L'/', L'\\');
  const bool driveAbsolute = name->size() >= 3 && (*name)[1] == L':' && (*name)[2] == L'\\';
  if (name->size() >= MAX_PATH && driveAbsolute) name->insert(0, L"\\\\?\\");
  return true;
}

HANDLE systemHandle(OsHandle handle) {
  switch (handle) {
    case kStandardInput:
      return ::GetStdHandle(STD_INPUT_HANDLE);
    case kStandardOutput:
      return ::GetStdHandle(STD_OUTPUT_HANDLE);
    case kStandardError:
      return ::GetStdHandle(STD_ERROR_HANDLE);
    default:
      return LongToHandle(handle);
  }
}

// Not named by MinGW's headers.
constexpr DWORD kErrorDiskQuotaExceeded = 1295;

struct ErrorAnswer {
  DWORD error;
  OsStatus status;
};

// The one table of the system's error numbers, for every request of the table below. Every
// number not listed is "any other failure". The manual page (sphergen.1, ERRORS OF THE
// SYSTEM) gives the RunError that each of them becomes, by operation.
constexpr std::array kErrorAnswers{
    ErrorAnswer{ERROR_FILE_NOT_FOUND, OsStatus::FileNotFound},
    ErrorAnswer{ERROR_PATH_NOT_FOUND, OsStatus::PathNotFound},
    ErrorAnswer{ERROR_BAD_NETPATH, OsStatus::PathNotFound},
    ErrorAnswer{ERROR_BAD_NET_NAME, OsStatus::PathNotFound},
    ErrorAnswer{ERROR_DIRECTORY, OsStatus::PathNotFound},      // a file where a directory should be
    ErrorAnswer{ERROR_ACCESS_DENIED, OsStatus::AccessDenied},  // also a directory, a read-only file
    ErrorAnswer{ERROR_INVALID_ACCESS, OsStatus::AccessDenied},
    ErrorAnswer{ERROR_CANT_ACCESS_FILE, OsStatus::AccessDenied},
    ErrorAnswer{ERROR_INVALID_DRIVE, OsStatus::NoDevice},
    ErrorAnswer{ERROR_BAD_UNIT, OsStatus::NoDevice},
    ErrorAnswer{ERROR_DEV_NOT_EXIST, OsStatus::NoDevice},
    ErrorAnswer{ERROR_WRITE_PROTECT, OsStatus::WriteProtected},
    ErrorAnswer{ERROR_SHARING_VIOLATION, OsStatus::InUse},
    ErrorAnswer{ERROR_LOCK_VIOLATION, OsStatus::InUse},
    ErrorAnswer{ERROR_USER_MAPPED_FILE, OsStatus::InUse},
    ErrorAnswer{ERROR_DISK_FULL, OsStatus::NoSpace},
    ErrorAnswer{ERROR_HANDLE_DISK_FULL, OsStatus::NoSpace},
    ErrorAnswer{kErrorDiskQuotaExceeded, OsStatus::NoSpace},
    ErrorAnswer{ERROR_FILE_TOO_LARGE, OsStatus::NoSpace},
    ErrorAnswer{ERROR_TOO_MANY_OPEN_FILES, OsStatus::NoHandle},
    ErrorAnswer{ERROR_NOT_ENOUGH_MEMORY, OsStatus::NoMemory},
    ErrorAnswer{ERROR_OUTOFMEMORY, OsStatus::NoMemory},
    ErrorAnswer{ERROR_NO_SYSTEM_RESOURCES, OsStatus::NoMemory},
    ErrorAnswer{ERROR_NOT_READY, OsStatus::NotReady},
    ErrorAnswer{ERROR_WRITE_FAULT, OsStatus::WriteFault},
    ErrorAnswer{ERROR_OUT_OF_PAPER, OsStatus::OutOfPaper},
    ErrorAnswer{ERROR_UNRECOGNIZED_MEDIA, OsStatus::UnknownMedia},
    ErrorAnswer{ERROR_CRC, OsStatus::DeviceError},
    ErrorAnswer{ERROR_SECTOR_NOT_FOUND, OsStatus::DeviceError},
    ErrorAnswer{ERROR_READ_FAULT, OsStatus::DeviceError},
    ErrorAnswer{ERROR_GEN_FAILURE, OsStatus::DeviceError},
    ErrorAnswer{ERROR_IO_DEVICE, OsStatus::DeviceError},
    ErrorAnswer{ERROR_NO_DATA, OsStatus::DeviceError},  // a pipe whose reader has gone
    ErrorAnswer{ERROR_FILENAME_EXCED_RANGE, OsStatus::NameTooLong},
    ErrorAnswer{ERROR_BUFFER_OVERFLOW, OsStatus::NameTooLong},
};

OsResult failure(DWORD error) {
  return OsResult(statusOfError(static_cast<int>(error)), static_cast<int>(error));
}
OsResult lastFailure() { return failure(::GetLastError()); }

// Every opening shares the file for reading, writing and deleting with other programs, as a
// file opened on a POSIX system is; a program that holds the file without sharing it makes
// the opening fail with a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

OsResult openWith(const std::string& path, DWORD access, DWORD disposition, DWORD flags,
                  OsHandle* handle) {
  std::wstring name;
  if (!systemPath(path, &name)) return failure(ERROR_NO_UNICODE_TRANSLATION);
  const HANDLE opened =
      ::CreateFileW(name.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return lastFailure();
  *handle = HandleToLong(opened);
  return OsStatus::Ok;
}

// A directory cannot be opened without FILE_FLAG_BACKUP_SEMANTICS: the system answers
// "access denied", as it should.
OsResult systemOpenRead(const std::string& path, OsHandle* handle) {
  return openWith(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle);
}

OsResult systemOpenWrite(const std::string& path, OsHandle* handle) {
  return openWith(path, GENERIC_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, handle);
}

// A file that is there by then is opened as it is, never cut.
OsResult systemCreate(const std::string& path, OsHandle* handle) {
  return openWith(path, GENERIC_WRITE, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, handle);
}

// The largest request: the channels ask for a block at a time, far below it.
constexpr std::size_t kMaxRequest = 1u << 30;

OsResult systemRead(OsHandle handle, unsigned char* buffer, std::size_t size,
                    std::size_t* delivered) {
  DWORD got = 0;
  const DWORD asked = static_cast<DWORD>(std::min(size, kMaxRequest));
  if (!::ReadFile(systemHandle(handle), buffer, asked, &got, nullptr)) {
    const DWORD error = ::GetLastError();
    // The other end of a pipe has closed it: the end of the data.
    if (error != ERROR_BROKEN_PIPE && error != ERROR_HANDLE_EOF) return failure(error);
    got = 0;
  }
  *delivered = got;
  return OsStatus::Ok;
}

bool isConsole(HANDLE handle) {
  DWORD mode = 0;
  return ::GetConsoleMode(handle, &mode) != 0;
}

// The number of bytes at the end of `bytes` that begin a UTF-8 sequence which the bytes do
// not complete.
std::size_t incompleteTail(std::string_view bytes) {
  const std::size_t look = std::min<std::size_t>(bytes.size(), 3);
  for (std::size_t back = 1; back <= look; ++back) {
    const auto c = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  return 0;
}

// The console shows characters, not bytes: the UTF-8 text is written as wide characters,
// whatever the console's code page. A sequence cut by the end of one write (the console's
// devices are written a byte at a time) waits for the rest.
OsResult writeConsole(HANDLE handle, const unsigned char* bytes, std::size_t size) {
  static std::string waiting;
  const std::string text = waiting + std::string(reinterpret_cast<const char*>(bytes), size);
  const std::size_t complete = text.size() - incompleteTail(text);
  waiting.assign(text, complete);
  const std::wstring wide = wideText(std::string_view(text).substr(0, complete));
  std::size_t done = 0;
  while (done < wide.size()) {
    DWORD written = 0;
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
    if (!::WriteConsoleW(handle, wide.data() + done, asked, &written, nullptr)) {
      return lastFailure();
    }
    if (written == 0) break;
    done += written;
  }
  return OsStatus::Ok;
}

// WriteFile until every byte is stored. A write that stores nothing and reports nothing is
// handed back as it is, for the caller to decide.
OsResult systemWrite(OsHandle handle, const unsigned char* bytes, std::size_t size,
                     std::size_t* stored) {
  *stored = 0;
  const HANDLE target = systemHandle(handle);
  if (isConsole(target)) {
    const OsResult result = writeConsole(target, bytes, size);
    if (result.ok()) *stored = size;
    return result;
  }
  while (*stored < size) {
    DWORD put = 0;
    const DWORD asked = static_cast<DWORD>(std::min(size - *stored, kMaxRequest));
    if (!::WriteFile(target, bytes + *stored, asked, &put, nullptr)) return lastFailure();
    if (put == 0) break;
    *stored += put;
  }
  return OsStatus::Ok;
}

// SetEndOfFile cuts the file at its current position.
OsResult systemTruncateHere(OsHandle handle) {
  if (!::SetEndOfFile(systemHandle(handle))) return lastFailure();
  return OsStatus::Ok;
}

// The originals of the replacements not yet put in place, by the replacement's handle, and
// the originals that putInPlace had to close itself (see there): their own close is then
// done already.
std::vector<std::pair<OsHandle, OsHandle>> gOriginals;
std::vector<OsHandle> gClosedOriginals;

OsResult systemClose(OsHandle handle) {
  if (const auto closed = std::find(gClosedOriginals.begin(), gClosedOriginals.end(), handle);
      closed != gClosedOriginals.end()) {
    gClosedOriginals.erase(closed);
    return OsStatus::Ok;
  }
  if (!::CloseHandle(systemHandle(handle))) return lastFailure();
  return OsStatus::Ok;
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber,
          (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// FILETIME counts 100 ns steps since 1601; 1970 is 11644473600 s later.
std::int64_t nanosecondsSinceEpoch(FILETIME time) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
  return (ticks - 116444736000000000) * 100;
}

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

// ---- Replacements -----------------------------------------------------------------------
//
// A replacement is a file named ".NAME.sphergen-PID-N" beside NAME, opened with the right to
// rename it and shared with no program that would delete it: a name left behind by a
// process that was killed tells itself apart from one in use, as the next replacement of
// NAME can delete it. It is put in place by a rename through its own handle, which stays
// open.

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

// The path of the file that `handle` is open on, as the system resolved it (every link
// followed), without the prefix of the long form.
bool openedPath(HANDLE handle, std::string* path) {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length =
        ::GetFinalPathNameByHandleW(handle, name.data(), static_cast<DWORD>(name.size()), 0);
    if (length == 0) return false;
    if (length < name.size()) {
      name.resize(length);
      break;
    }
    name.resize(length + 1);
  }
  if (name.starts_with(L"\\\\?\\UNC\\")) {
    name.replace(0, 8, L"\\\\");
  } else if (name.starts_with(L"\\\\?\\")) {
    name.erase(0, 4);
  }
  *path = utf8Text(name);
  return true;
}

OsResult systemCreateReplacement(OsHandle original, Replacement* replacement) {
  const HANDLE file = systemHandle(original);
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
    return OsStatus::Failed;
  }
  std::string target;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !openedPath(file, &target)) {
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

constexpr OsCalls kSystemCalls{
    systemOpenRead,
    systemOpenWrite,
    systemCreate,
    systemRead,
    systemWrite,
    systemTruncateHere,
    systemClose,
    systemDeviceInformation,
    systemCurrentDirectory,
    systemScanDirectory,
    systemIdentity,
    systemCreateReplacement,
    systemPutInPlace,
    systemLock,
    systemMoveInPlace,
};

}  // namespace

OsStatus statusOfError(int error, const std::string*) {
  for (const ErrorAnswer& answer : kErrorAnswers) {
    if (static_cast<int>(answer.error) == error) return answer.status;
  }
  return OsStatus::Failed;
}

// The system's message for the number, in UTF-8, without the line end that it ends with.
std::string withReason(std::string text, int error) {
  if (error == 0) return text;
  // In English where the system has it, as the manual page gives the reasons; else in the
  // system's own language.
  wchar_t* message = nullptr;
  DWORD length = 0;
  for (const DWORD language : {DWORD{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)}, DWORD{0}}) {
    length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(error), language, reinterpret_cast<wchar_t*>(&message), 0,
        nullptr);
    if (length > 0) break;
  }
  std::string reason;
  if (length > 0 && message != nullptr) reason = utf8Text(std::wstring_view(message, length));
  if (message != nullptr) ::LocalFree(message);
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(error);
  return text + ": " + reason;
}

bool outOfRoom(OsResult result) {
  return result.error == ERROR_DISK_FULL || result.error == ERROR_HANDLE_DISK_FULL ||
         result.error == kErrorDiskQuotaExceeded;
}

int diskFullError() { return ERROR_DISK_FULL; }

const OsCalls& systemOsCalls() { return kSystemCalls; }

}  // namespace sg
