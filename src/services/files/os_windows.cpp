// The system table of os.h on Windows: opening, reading, writing, and the one table of the
// system's error numbers. What a handle or a directory tells of itself and the replacement
// of a file (with the closing of handles) are in os_directories_windows.cpp and
// os_replace_windows.cpp.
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
#include <cstring>
#include <string>
#include <string_view>

#include "services/files/os.h"
#include "services/files/os_windows.h"
#include "services/text/unicode.h"

namespace sg {

namespace {

constexpr OsHandle kStandardError = 2;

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

// Every opening shares the file for reading, writing and deleting with other programs, as a
// file opened on a POSIX system is; a program that holds the file without sharing it makes
// the opening fail with a sharing violation.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

namespace windows {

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

OsResult failure(DWORD error) {
  return OsResult(statusOfError(static_cast<int>(error)), static_cast<int>(error));
}
OsResult lastFailure() { return failure(::GetLastError()); }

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

}  // namespace windows

namespace {

using windows::failure;
using windows::isConsole;
using windows::lastFailure;
using windows::openWith;
using windows::systemHandle;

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

constexpr OsCalls kSystemCalls{
    systemOpenRead,
    systemOpenWrite,
    systemCreate,
    systemRead,
    systemWrite,
    systemTruncateHere,
    windows::systemClose,
    windows::systemDeviceInformation,
    windows::systemCurrentDirectory,
    windows::systemScanDirectory,
    windows::systemIdentity,
    windows::systemCreateReplacement,
    windows::systemPutInPlace,
    windows::systemLock,
    windows::systemMoveInPlace,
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

bool mediumFull(OsResult result) {
  return result.error == ERROR_DISK_FULL || result.error == ERROR_HANDLE_DISK_FULL ||
         result.error == kErrorDiskQuotaExceeded;
}

int diskFullError() { return ERROR_DISK_FULL; }

const OsCalls& systemOsCalls() { return kSystemCalls; }

}  // namespace sg
