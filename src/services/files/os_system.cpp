// The system table of os.h on a POSIX system: opening, reading, writing and closing, and
// the one table of the system's error numbers. What a handle or a directory tells of itself
// and the replacement of a file are in os_directories_posix.cpp and os_replace_posix.cpp.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "services/files/os.h"
#include "services/files/os_posix.h"

namespace sg {

namespace {

using posix::again;
using posix::failure;
using posix::parentOf;

// Whether `path` is an existing node of the kind that `isKind` tests (S_ISDIR, S_ISSOCK).
bool isNodeOfKind(const std::string& path, bool (*isKind)(mode_t)) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && isKind(info.st_mode);
}
bool isDirectoryMode(mode_t mode) { return S_ISDIR(mode); }
bool isSocketMode(mode_t mode) { return S_ISSOCK(mode); }
bool isFifoMode(mode_t mode) { return S_ISFIFO(mode); }

struct ErrorAnswer {
  int error;
  OsStatus status;
};

// The one table of the system's error numbers, for every request of the table below: the
// name lookup (stat, opendir, getcwd), opening and creating (open), reading, writing,
// cutting (lseek, ftruncate) and closing. Two numbers depend on the name as well (see
// statusOfError): ENOENT and ENXIO. Every number not listed is "any other failure", among
// them those that only a fault of this program could cause (EBADF, EFAULT, EINVAL) and
// EAGAIN, which no request meets: a file is opened without waiting, and then switched to
// waiting requests at once; ENXIO for a FIFO that no program reads is "access denied", as
// a FIFO is no file that can be written in place of an include file's blocks. The manual page (sphergen.1, ERRORS OF THE SYSTEM)
// gives the RunError that each of them becomes, by operation.
constexpr std::array kErrorAnswers{
    ErrorAnswer{ENOENT, OsStatus::FileNotFound},  // PathNotFound without its directory
    ErrorAnswer{ENOTDIR, OsStatus::PathNotFound},
    ErrorAnswer{EACCES, OsStatus::AccessDenied},
    ErrorAnswer{EPERM, OsStatus::AccessDenied},
    ErrorAnswer{EISDIR, OsStatus::AccessDenied},  // a directory where a file should be
    ErrorAnswer{ELOOP, OsStatus::AccessDenied},   // symbolic links in a loop
    ErrorAnswer{ENXIO, OsStatus::NoDevice},       // AccessDenied for a socket or FIFO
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

OsResult openWith(const std::string& path, int flags, OsHandle* handle) {
  const int fd = again([&] { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); });
  if (fd < 0) return failure(errno, &path);
  *handle = fd;
  return OsStatus::Ok;
}

// Opening for writing never waits: a FIFO without a reader answers ENXIO at once instead
// of blocking until one comes. The handle then makes waiting requests as any other, so
// that a write to a FIFO whose reader is slow waits for it rather than failing.
OsResult openForWritingWith(const std::string& path, int flags, OsHandle* handle) {
  const OsResult result = openWith(path, flags | O_NONBLOCK, handle);
  if (!result.ok()) return result;
  const int status = again([&] { return ::fcntl(*handle, F_GETFL); });
  if (status < 0 || again([&] { return ::fcntl(*handle, F_SETFL, status & ~O_NONBLOCK); }) < 0) {
    const int error = errno;
    ::close(*handle);
    return failure(error);
  }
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
  return openForWritingWith(path, O_WRONLY, handle);
}

OsResult systemCreate(const std::string& path, OsHandle* handle) {
  return openForWritingWith(path, O_WRONLY | O_CREAT, handle);
}

OsResult systemRead(OsHandle handle, unsigned char* buffer, std::size_t size,
                    std::size_t* delivered) {
  const ssize_t got = again([&] { return ::read(handle, buffer, size); });
  if (got < 0) return failure(errno);
  *delivered = static_cast<std::size_t>(got);
  return OsStatus::Ok;
}

}  // namespace

namespace posix {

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

}  // namespace posix

namespace {

OsResult systemTruncateHere(OsHandle handle) {
  const off_t at = again([&] { return ::lseek(handle, 0, SEEK_CUR); });
  if (at < 0) return failure(errno);
  if (again([&] { return ::ftruncate(handle, at); }) != 0) return failure(errno);
  return OsStatus::Ok;
}

// On Linux the descriptor is gone after close(2) even when it reports EINTR.
OsResult systemClose(OsHandle handle) {
  if (::close(handle) != 0 && errno != EINTR) return failure(errno);
  return OsStatus::Ok;
}

constexpr OsCalls kSystemCalls{
    systemOpenRead,
    systemOpenWrite,
    systemCreate,
    systemRead,
    posix::systemWrite,
    systemTruncateHere,
    systemClose,
    posix::systemDeviceInformation,
    posix::systemCurrentDirectory,
    posix::systemScanDirectory,
    posix::systemIdentity,
    posix::systemCreateReplacement,
    posix::systemPutInPlace,
    posix::systemLock,
    posix::systemMoveInPlace,
};

}  // namespace

OsStatus statusOfError(int error, const std::string* path) {
  // A missing file, or a missing directory on its way; a socket (which cannot be opened
  // as a file), or a device that is not there.
  if (error == ENOENT && path != nullptr && !isNodeOfKind(parentOf(*path), isDirectoryMode)) {
    return OsStatus::PathNotFound;
  }
  if (error == ENXIO && path != nullptr &&
      (isNodeOfKind(*path, isSocketMode) || isNodeOfKind(*path, isFifoMode))) {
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

bool mediumFull(OsResult result) {
  return result.status == OsStatus::NoSpace && (result.error == ENOSPC || result.error == EDQUOT);
}

int diskFullError() { return ENOSPC; }

const OsCalls& systemOsCalls() { return kSystemCalls; }

}  // namespace sg
