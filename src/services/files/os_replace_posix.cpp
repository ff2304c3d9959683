// The include file's replacement: made beside the include file, put in place by a rename,
// or moved into the old file when the medium has no room for both.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "services/files/os_posix.h"

namespace sg::posix {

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

namespace {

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

}  // namespace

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

namespace {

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

}  // namespace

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

}  // namespace sg::posix
