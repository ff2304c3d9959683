// What a handle and a directory tell of themselves: the device information of a handle,
// the working directory, a directory's names and a path's identity.
#include <dirent.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <string>
#include <string_view>

#include "services/files/os_posix.h"

namespace sg::posix {

namespace {

// The file systems that show other file systems' files under a device of their own: an
// overlay (its f_type) and aufs.
constexpr std::array<long, 2> kLayeredFileSystems{0x794c7630, 0x61756673};

}  // namespace

OsResult systemDeviceInformation(OsHandle handle, DeviceInfo* info) {
  struct stat status {};
  if (again([&] { return ::fstat(handle, &status); }) != 0) return failure(errno);
  *info = DeviceInfo{};
  info->charDevice = S_ISCHR(status.st_mode);
  info->regularFile = S_ISREG(status.st_mode);
  if (info->regularFile) {
    info->size = static_cast<std::uint64_t>(status.st_size);
    info->links = static_cast<std::uint64_t>(status.st_nlink);
    info->modified =
        static_cast<std::int64_t>(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    struct statfs mount {};
    if (again([&] { return ::fstatfs(handle, &mount); }) == 0) {
      for (const long type : kLayeredFileSystems) {
        if (static_cast<long>(mount.f_type) == type) info->layeredMount = true;
      }
    }
  }
  info->identity = identityOf(status);
  if (info->charDevice && ::isatty(handle) == 1) {
    info->consoleOut = true;
    info->consoleIn = true;
    struct winsize size {};
    if (again([&] { return ::ioctl(handle, TIOCGWINSZ, &size); }) == 0) {
      info->columns = size.ws_col;
    }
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
  DIR* directory = nullptr;
  while ((directory = ::opendir(path.c_str())) == nullptr && errno == EINTR) {
  }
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
  if (again([&] { return ::stat(path.c_str(), &status); }) != 0) return failure(errno, &path);
  *identity = identityOf(status);
  return OsStatus::Ok;
}

}  // namespace sg::posix
