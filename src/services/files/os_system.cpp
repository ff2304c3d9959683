// The system table of os.h on a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "services/files/os.h"

namespace sg {

namespace {

// Whether the directory that would hold `path` exists; tells a missing file from a missing
// directory after ENOENT.
bool parentDirectoryExists(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string parent =
      slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  return ::stat(parent.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The one place where error numbers become answers. Permission errors of every kind are
// "access denied"; a directory where a file is expected is too, as it was for the file
// system that the channels were designed for.
OsStatus statusOf(int error, const std::string* path = nullptr) {
  switch (error) {
    case ENOENT:
      return (path == nullptr || parentDirectoryExists(*path)) ? OsStatus::FileNotFound
                                                               : OsStatus::PathNotFound;
    case ENOTDIR:
      return OsStatus::PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return OsStatus::AccessDenied;
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
      return OsStatus::NoSpace;
    case EMFILE:
    case ENFILE:
      return OsStatus::NoHandle;
    default:
      return OsStatus::Failed;
  }
}

OsStatus openWith(const std::string& path, int flags, OsHandle* handle) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return statusOf(errno, &path);
  *handle = fd;
  return OsStatus::Ok;
}

OsStatus systemOpenRead(const std::string& path, OsHandle* handle) {
  OsHandle fd = -1;
  const OsStatus status = openWith(path, O_RDONLY, &fd);
  if (status != OsStatus::Ok) return status;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return OsStatus::AccessDenied;
  }
  *handle = fd;
  return OsStatus::Ok;
}

OsStatus systemOpenWrite(const std::string& path, OsHandle* handle) {
  return openWith(path, O_WRONLY, handle);
}

OsStatus systemCreate(const std::string& path, OsHandle* handle) {
  return openWith(path, O_WRONLY | O_CREAT | O_TRUNC, handle);
}

OsStatus systemRead(OsHandle handle, unsigned char* buffer, std::size_t size,
                    std::size_t* delivered) {
  ssize_t got;
  do {
    got = ::read(handle, buffer, size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return statusOf(errno);
  *delivered = static_cast<std::size_t>(got);
  return OsStatus::Ok;
}

// One write(2): a short count is handed back as it is, since on a file it means that the
// medium is full (or the file may grow no further), and the caller decides.
OsStatus systemWrite(OsHandle handle, const unsigned char* bytes, std::size_t size,
                     std::size_t* stored) {
  ssize_t put;
  do {
    put = ::write(handle, bytes, size);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return statusOf(errno);
  *stored = static_cast<std::size_t>(put);
  return OsStatus::Ok;
}

OsStatus systemTruncateHere(OsHandle handle) {
  const off_t at = ::lseek(handle, 0, SEEK_CUR);
  if (at < 0) return statusOf(errno);
  if (::ftruncate(handle, at) != 0) return statusOf(errno);
  return OsStatus::Ok;
}

// On Linux the descriptor is gone after close(2) even when it reports EINTR.
OsStatus systemClose(OsHandle handle) {
  if (::close(handle) != 0 && errno != EINTR) return statusOf(errno);
  return OsStatus::Ok;
}

OsStatus systemDeviceInformation(OsHandle handle, DeviceInfo* info) {
  struct stat status {};
  if (::fstat(handle, &status) != 0) return statusOf(errno);
  *info = DeviceInfo{};
  info->charDevice = S_ISCHR(status.st_mode);
  if (info->charDevice && ::isatty(handle) == 1) {
    info->consoleOut = true;
    info->consoleIn = true;
    struct winsize size {};
    if (::ioctl(handle, TIOCGWINSZ, &size) == 0) info->columns = size.ws_col;
  }
  return OsStatus::Ok;
}

OsStatus systemCurrentDirectory(std::string* directory) {
  std::string path(PATH_MAX, '\0');
  while (::getcwd(path.data(), path.size()) == nullptr) {
    if (errno != ERANGE) return statusOf(errno);
    path.resize(path.size() * 2);
  }
  path.resize(path.find('\0'));
  *directory = path;
  return OsStatus::Ok;
}

OsStatus systemListDirectory(const std::string& path, std::vector<std::string>* names) {
  DIR* directory = ::opendir(path.c_str());
  if (directory == nullptr) return statusOf(errno, &path);
  names->clear();
  while (const dirent* entry = ::readdir(directory)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names->emplace_back(name);
  }
  ::closedir(directory);
  std::sort(names->begin(), names->end());
  return OsStatus::Ok;
}

constexpr OsCalls kSystemCalls{
    systemOpenRead,     systemOpenWrite,         systemCreate,
    systemRead,         systemWrite,             systemTruncateHere,
    systemClose,        systemDeviceInformation, systemCurrentDirectory,
    systemListDirectory,
};

const OsCalls* gCalls = &kSystemCalls;

}  // namespace

const OsCalls& os() { return *gCalls; }

const OsCalls& systemOsCalls() { return kSystemCalls; }

const OsCalls* useOsCalls(const OsCalls* calls) {
  const OsCalls* previous = gCalls;
  gCalls = calls == nullptr ? &kSystemCalls : calls;
  return previous;
}

}  // namespace sg
