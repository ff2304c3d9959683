// The system table of os.h on a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "services/files/os.h"

namespace sg {

namespace {

// The directory that would hold `path`.
std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Whether `path` is an existing node of the kind that `isKind` tests (S_ISDIR, S_ISSOCK).
bool isNodeOfKind(const std::string& path, bool (*isKind)(mode_t)) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && isKind(info.st_mode);
}
bool isDirectoryMode(mode_t mode) { return S_ISDIR(mode); }
bool isSocketMode(mode_t mode) { return S_ISSOCK(mode); }

struct ErrorAnswer {
  int error;
  OsStatus status;
};

// The one table of the system's error numbers, for every request of the table below: the
// name lookup (stat, opendir, getcwd), opening and creating (open), reading, writing,
// cutting (lseek, ftruncate) and closing. Two numbers depend on the name as well (see
// statusOfError): ENOENT and ENXIO. Every number not listed is "any other failure", among
// them those that only a fault of this program could cause (EBADF, EFAULT, EINVAL) and
// those of requests it never makes (EAGAIN: nothing is opened non-blocking; EEXIST:
// nothing is created exclusively). The manual page (sphergen.1, ERRORS OF THE SYSTEM)
// gives the RunError that each of them becomes, by operation.
constexpr std::array kErrorAnswers{
    ErrorAnswer{ENOENT, OsStatus::FileNotFound},  // PathNotFound without its directory
    ErrorAnswer{ENOTDIR, OsStatus::PathNotFound},
    ErrorAnswer{EACCES, OsStatus::AccessDenied},
    ErrorAnswer{EPERM, OsStatus::AccessDenied},
    ErrorAnswer{EISDIR, OsStatus::AccessDenied},  // a directory where a file should be
    ErrorAnswer{ELOOP, OsStatus::AccessDenied},   // symbolic links in a loop
    ErrorAnswer{ENXIO, OsStatus::NoDevice},       // AccessDenied for a socket
    ErrorAnswer{ENODEV, OsStatus::NoDevice},
    ErrorAnswer{EROFS, OsStatus::WriteProtected},
    ErrorAnswer{ETXTBSY, OsStatus::InUse},  // a program that is running
    ErrorAnswer{EBUSY, OsStatus::InUse},
    ErrorAnswer{ENOSPC, OsStatus::NoSpace},
    ErrorAnswer{EDQUOT, OsStatus::NoSpace},
    ErrorAnswer{EFBIG, OsStatus::NoSpace},  // beyond the largest file allowed
    ErrorAnswer{EMFILE, OsStatus::NoHandle},
    ErrorAnswer{ENFILE, OsStatus::NoHandle},
    ErrorAnswer{ENOMEM, OsStatus::NoMemory},
    ErrorAnswer{EIO, OsStatus::DeviceError},
    ErrorAnswer{EPIPE, OsStatus::DeviceError},  // a pipe whose reader has gone
    ErrorAnswer{ENAMETOOLONG, OsStatus::NameTooLong},
};

OsResult failure(int error, const std::string* path = nullptr) {
  return OsResult(statusOfError(error, path), error);
}

OsResult openWith(const std::string& path, int flags, OsHandle* handle) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return failure(errno, &path);
  *handle = fd;
  return OsStatus::Ok;
}

OsResult systemOpenRead(const std::string& path, OsHandle* handle) {
  OsHandle fd = -1;
  const OsResult result = openWith(path, O_RDONLY, &fd);
  if (!result.ok()) return result;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return OsResult(OsStatus::AccessDenied, EISDIR);
  }
  *handle = fd;
  return OsStatus::Ok;
}

OsResult systemOpenWrite(const std::string& path, OsHandle* handle) {
  return openWith(path, O_WRONLY, handle);
}

OsResult systemCreate(const std::string& path, OsHandle* handle) {
  return openWith(path, O_WRONLY | O_CREAT | O_TRUNC, handle);
}

OsResult systemRead(OsHandle handle, unsigned char* buffer, std::size_t size,
                    std::size_t* delivered) {
  ssize_t got;
  do {
    got = ::read(handle, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return failure(errno);
  *delivered = static_cast<std::size_t>(got);
  return OsStatus::Ok;
}

// write(2) until every byte is stored. A short count on a file means that the medium is
// full (or the file may grow no further); the write of the rest then fails, and its error
// number says which, with `stored` the bytes that went out. A write that stores nothing
// and reports nothing is handed back as it is, for the caller to decide.
OsResult systemWrite(OsHandle handle, const unsigned char* bytes, std::size_t size,
                     std::size_t* stored) {
  *stored = 0;
  while (*stored < size) {
    const ssize_t put = ::write(handle, bytes + *stored, size - *stored);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return failure(errno);
    if (put == 0) break;
    *stored += static_cast<std::size_t>(put);
  }
  return OsStatus::Ok;
}

OsResult systemTruncateHere(OsHandle handle) {
  const off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0) return failure(errno);
  if (::ftruncate(handle, at) != 0) return failure(errno);
  return OsStatus::Ok;
}

// On Linux the descriptor is gone after close(2) even when it reports EINTR.
OsResult systemClose(OsHandle handle) {
  if (::close(handle) != 0 && errno != EINTR) return failure(errno);
  return OsStatus::Ok;
}

OsResult systemDeviceInformation(OsHandle handle, DeviceInfo* info) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return failure(errno);
  *info = DeviceInfo{};
  info->charDevice = S_ISCHR(status.st_mode);
  info->regularFile = S_ISREG(status.st_mode);
  if (info->regularFile) info->size = static_cast<std::uint64_t>(status.st_size);
  info->identity = {static_cast<std::uint64_t>(status.st_dev),
                    static_cast<std::uint64_t>(status.st_ino)};
  if (info->charDevice && ::isatty(handle) == 1) {
    info->consoleOut = true;
    info->consoleIn = true;
    struct winsize size {};
    if (::ioctl(handle, TIOCGWINSZ, &size) == 0) info->columns = size.ws_col;
  }
  return OsStatus::Ok;
}

OsResult systemCurrentDirectory(std::string* directory) {
  std::string path(PATH_MAX, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return failure(errno);
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  *directory = path;
  return OsStatus::Ok;
}

// readdir(3) reads the directory a buffer at a time; nothing of it is kept here.
OsResult systemScanDirectory(const std::string& path, DirectoryVisitor visit, void* context) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return failure(errno, &path);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") visit(context, name);
  }
  const int error = errno;
  ::closedir(directory);
  if (error != 0) return failure(error);
  return OsStatus::Ok;
}

OsResult systemIdentity(const std::string& path, FileIdentity* identity) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return failure(errno, &path);
  *identity = {static_cast<std::uint64_t>(status.st_dev),
               static_cast<std::uint64_t>(status.st_ino)};
  return OsStatus::Ok;
}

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
};

}  // namespace

OsStatus statusOfError(int error, const std::string* path) {
  // A missing file, or a missing directory on its way; a socket (which cannot be opened
  // as a file), or a device that is not there.
  if (error == ENOENT && path != nullptr && !isNodeOfKind(parentOf(*path), isDirectoryMode)) {
    return OsStatus::PathNotFound;
  }
  if (error == ENXIO && path != nullptr && isNodeOfKind(*path, isSocketMode)) {
    return OsStatus::AccessDenied;
  }
  for (const ErrorAnswer& answer : kErrorAnswers) {
    if (answer.error == error) return answer.status;
  }
  return OsStatus::Failed;
}

std::string withReason(std::string text, int error) {
  if (error != 0) text += std::string(": ") + std::strerror(error);
  return text;
}

const OsCalls& systemOsCalls() { return kSystemCalls; }

}  // namespace sg
