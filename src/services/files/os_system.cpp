// The system table of os.h on a POSIX system.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string_view>
#include <vector>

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
bool isFifoMode(mode_t mode) { return S_ISFIFO(mode); }

// A call made again for as long as a signal interrupts it (EINTR), so that no request
// fails for a signal that the process survives.
template <typename Call>
auto again(Call call) {
  for (;;) {
    const auto result = call();
    if (result != -1 || errno != EINTR) return result;
  }
}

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

OsResult failure(int error, const std::string* path = nullptr) {
  return OsResult(statusOfError(error, path), error);
}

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

// The file systems that show other file systems' files under a device of their own: an
// overlay (its f_type) and aufs.
constexpr std::array<long, 2> kLayeredFileSystems{0x794c7630, 0x61756673};

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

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

// ---- Replacements -----------------------------------------------------------------------
//
// A replacement is made with O_TMPFILE where the file system has it: a file without a name,
// which vanishes with the process that made it, however it ends. Only to be put in place
// does it get a name, ".NAME.sphergen-PID-N" beside NAME, for the rename that replaces
// NAME. Where the file system has no unnamed files, the replacement has that name from the
// start. Its maker holds a lock on it (flock) until it ends, so that a name left behind by
// a process that was killed tells itself apart from one in use: the next replacement of
// NAME takes the lock of each such name it finds, and removes those it gets.
//
// Everything after the look at the open file goes through a handle on the directory that
// held it then (O_PATH): making the replacement, looking at the name and the rename. A
// directory of the path renamed, or swapped with a link, meanwhile changes nothing: the
// name replaced is the one in that directory, wherever the path leads by then.

std::string directoryOf(const std::string& path) { return parentOf(path); }
std::string baseNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

std::string temporaryPrefix(const std::string& name) { return "." + name + ".sphergen-"; }

// A name for a replacement of `name` that no other process makes: the process's number and
// a count.
std::string temporaryName(const std::string& name) {
  static std::atomic<unsigned> count{0};
  return temporaryPrefix(name) + std::to_string(::getpid()) + "-" +
         std::to_string(count.fetch_add(1));
}

// Removes the replacements of `name` in `directory` that no living process holds.
void removeAbandoned(int directory, const std::string& name) {
  const std::string prefix = temporaryPrefix(name);
  const int listing =
      again([&] { return ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  while (const dirent* entry = ::readdir(entries)) {
    const std::string_view found = entry->d_name;
    if (!found.starts_with(prefix)) continue;
    const int fd = again([&] {
      return ::openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    });
    if (fd < 0) continue;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
        again([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) == 0) {
      again([&] { return ::unlinkat(directory, entry->d_name, 0); });
    }
    ::close(fd);
  }
  ::closedir(entries);
}

// The path of the file that `handle` is open on, as the system resolved it.
bool openedPath(OsHandle handle, std::string* path) {
  const std::string link = "/proc/self/fd/" + std::to_string(handle);
  std::string resolved(PATH_MAX, '\0');
  const ssize_t length =
      again([&] { return ::readlink(link.c_str(), resolved.data(), resolved.size()); });
  if (length <= 0 || static_cast<std::size_t>(length) >= resolved.size()) return false;
  resolved.resize(static_cast<std::size_t>(length));
  if (resolved.front() != '/') return false;
  *path = resolved;
  return true;
}

// Whether the rename that puts a new file in place of `original` (the file `name` in
// `directory`) would be refused, or would change what the old file was: another owner than
// the new file can be given (the group is tried when the file is made), a sticky directory
// that lets only the owner replace a file, or a file mounted on its own (a bind mount).
bool replaceable(const struct stat& original, int directory, const std::string& name) {
  const uid_t self = ::geteuid();
  if (original.st_uid != self && self != 0) return false;
  struct stat holder {};
  if (again([&] { return ::fstat(directory, &holder); }) != 0) return false;
  if ((holder.st_mode & S_ISVTX) != 0 && self != 0 && original.st_uid != self &&
      holder.st_uid != self) {
    return false;
  }
  struct statx file {};
  struct statx parent {};
  if (again([&] {
        return ::statx(directory, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &file);
      }) == 0 &&
      again([&] { return ::statx(directory, "", AT_EMPTY_PATH, STATX_MNT_ID, &parent); }) == 0 &&
      (file.stx_mask & parent.stx_mask & STATX_MNT_ID) != 0 &&
      file.stx_mnt_id != parent.stx_mnt_id) {
    return false;
  }
  return true;
}

OsResult systemCreateReplacement(OsHandle original, Replacement* replacement) {
  struct stat status {};
  if (again([&] { return ::fstat(original, &status); }) != 0) return failure(errno);
  std::string target;
  if (!S_ISREG(status.st_mode) || !openedPath(original, &target)) return OsStatus::Failed;
  const std::string name = baseNameOf(target);
  const int directory =
      again([&] { return ::open(directoryOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (directory < 0) return OsStatus::Failed;
  // The directory must hold the open file under its name: a directory of the path that was
  // renamed, or swapped with a link, since the file was opened gives another directory
  // here, and the file is written in place instead.
  struct stat named {};
  if (again([&] { return ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW); }) != 0 ||
      identityOf(named) != identityOf(status) || !replaceable(status, directory, name)) {
    ::close(directory);
    return OsStatus::Failed;
  }
  removeAbandoned(directory, name);
  std::string temporary;
  int fd = again([&] { return ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600); });
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    temporary = temporaryName(name);
    fd = again([&] {
      return ::openat(directory, temporary.c_str(),
                      O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
  }
  if (fd < 0) {
    const int error = errno;
    ::close(directory);
    return failure(error);
  }
  const auto refuse = [&](int error) {
    if (!temporary.empty()) again([&] { return ::unlinkat(directory, temporary.c_str(), 0); });
    ::close(fd);
    ::close(directory);
    return failure(error);
  };
  struct stat made {};
  if (again([&] { return ::flock(fd, LOCK_EX | LOCK_NB); }) != 0 ||
      again([&] { return ::fstat(fd, &made); }) != 0) {
    return refuse(errno);
  }
  // A named replacement that another process removed as abandoned before its lock was
  // taken is no longer reachable: refused, and the original is written in place.
  struct stat found {};
  if (!temporary.empty() && (again([&] {
                               return ::fstatat(directory, temporary.c_str(), &found,
                                                AT_SYMLINK_NOFOLLOW);
                             }) != 0 ||
                             identityOf(found) != identityOf(made))) {
    return refuse(ENOENT);
  }
  if ((made.st_uid != status.st_uid || made.st_gid != status.st_gid) &&
      again([&] { return ::fchown(fd, status.st_uid, status.st_gid); }) != 0) {
    return refuse(errno);
  }
  if (again([&] { return ::fchmod(fd, status.st_mode & 07777); }) != 0) return refuse(errno);
  replacement->handle = fd;
  replacement->target = target;
  replacement->temporary = temporary;
  replacement->directory = directory;
  replacement->name = name;
  return OsStatus::Ok;
}

// What a node of `mode` is, where a plain file is to be replaced.
Replacement::Found kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return Replacement::Found::Directory;
  if (S_ISFIFO(mode)) return Replacement::Found::Fifo;
  if (S_ISSOCK(mode)) return Replacement::Found::Socket;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return Replacement::Found::Device;
  if (S_ISLNK(mode)) return Replacement::Found::SymbolicLink;
  return Replacement::Found::Other;
}

void closeDirectory(Replacement& replacement) {
  if (replacement.directory >= 0) ::close(replacement.directory);
  replacement.directory = -1;
}

OsResult systemPutInPlace(Replacement& replacement) {
  const int directory = replacement.directory;
  std::string temporary = replacement.temporary;
  const auto give = [&](OsResult result) {
    if (!temporary.empty()) again([&] { return ::unlinkat(directory, temporary.c_str(), 0); });
    closeDirectory(replacement);
    return result;
  };
  if (temporary.empty()) {
    temporary = temporaryName(replacement.name);
    const std::string self = "/proc/self/fd/" + std::to_string(replacement.handle);
    if (again([&] {
          return ::linkat(AT_FDCWD, self.c_str(), directory, temporary.c_str(), AT_SYMLINK_FOLLOW);
        }) != 0) {
      temporary.clear();
      return give(failure(errno));
    }
  }
  // Right before the rename, the name in that directory: a plain file that is none of the
  // files to spare, or nothing, is replaced; anything else stays as it is.
  struct stat named {};
  if (again([&] {
        return ::fstatat(directory, replacement.name.c_str(), &named, AT_SYMLINK_NOFOLLOW);
      }) == 0) {
    if (!S_ISREG(named.st_mode)) {
      replacement.found = kindOf(named.st_mode);
      return give(OsResult(OsStatus::AccessDenied, 0));
    }
    if (std::find(replacement.spare.begin(), replacement.spare.end(), identityOf(named)) !=
        replacement.spare.end()) {
      replacement.found = Replacement::Found::OpenFile;
      return give(OsResult(OsStatus::AccessDenied, 0));
    }
  }
  if (again([&] {
        return ::renameat(directory, temporary.c_str(), directory, replacement.name.c_str());
      }) != 0) {
    return give(failure(errno));
  }
  temporary.clear();
  return give(OsStatus::Ok);
}

OsResult systemLock(OsHandle handle) {
  if (again([&] { return ::flock(handle, LOCK_EX); }) != 0) return failure(errno);
  return OsStatus::Ok;
}

// The bytes go over in blocks, from the start: each block is read, its room in the
// replacement given back (a hole punched), and then written to the original, so that the
// two files never hold more than a block beyond what the replacement held.
OsResult systemMoveInPlace(Replacement& replacement, OsHandle original) {
  constexpr std::size_t kMoveBlock = 64 * 1024;
  struct stat made {};
  if (again([&] { return ::fstat(replacement.handle, &made); }) != 0) return failure(errno);
  if (again([&] { return ::lseek(original, 0, SEEK_SET); }) < 0 ||
      again([&] { return ::ftruncate(original, 0); }) != 0) {
    return failure(errno);
  }
  // From here on the replacement is given up, whatever happens.
  if (!replacement.temporary.empty()) {
    again([&] { return ::unlinkat(replacement.directory, replacement.temporary.c_str(), 0); });
    replacement.temporary.clear();
  }
  closeDirectory(replacement);
  const int from = replacement.handle;
  replacement.handle = -1;
  std::vector<unsigned char> block(kMoveBlock);
  int error = 0;
  for (off_t at = 0; at < made.st_size && error == 0;) {
    const ssize_t got = again([&] { return ::pread(from, block.data(), block.size(), at); });
    if (got <= 0) {
      error = got < 0 ? errno : EIO;
      break;
    }
    again([&] { return ::fallocate(from, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, at, got); });
    std::size_t stored = 0;
    const OsResult written =
        systemWrite(original, block.data(), static_cast<std::size_t>(got), &stored);
    if (!written.ok()) error = written.error;
    if (written.ok() && stored < static_cast<std::size_t>(got)) error = ENOSPC;
    at += got;
  }
  ::close(from);
  if (error != 0) return failure(error);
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
    systemCreateReplacement,
    systemPutInPlace,
    systemLock,
    systemMoveInPlace,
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

bool outOfRoom(OsResult result) {
  return result.status == OsStatus::NoSpace && (result.error == ENOSPC || result.error == EDQUOT);
}

int diskFullError() { return ENOSPC; }

const OsCalls& systemOsCalls() { return kSystemCalls; }

}  // namespace sg
