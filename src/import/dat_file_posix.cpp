#include "import/dat_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "import/source_atom.h"

namespace sg {

namespace {

namespace fs = std::filesystem;

// The temporary file's name: the prefix, then this many letters and digits.
constexpr std::string_view kTemporaryMark = ".sphergen-import-";
constexpr std::size_t kTemporaryLetters = 6;
// Names tried for a temporary file before giving up: each is one of 62^6 (5.7e10), so a
// second try is already rare.
constexpr int kTemporaryTries = 100;
// Looks at NAME.dat, each following a link found at the last one, before a link is refused:
// as many links in a row as the system itself follows (Linux's 40).
constexpr int kLinkLooks = 40;

std::string systemWords() { return std::strerror(errno); }

template <typename Call>
auto again(Call call) {
  for (;;) {
    const auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

bool sameFile(const struct stat& file, const InputIdentity& input) {
  return static_cast<std::uint64_t>(file.st_dev) == input.device &&
         static_cast<std::uint64_t>(file.st_ino) == input.inode;
}

bool sameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a name that is not a regular file is, for the refusal: "it is a FIFO".
std::string kindText(mode_t mode) {
  if (S_ISDIR(mode)) return "it is a directory";
  if (S_ISFIFO(mode)) return "it is a FIFO";
  if (S_ISSOCK(mode)) return "it is a socket";
  if (S_ISBLK(mode)) return "it is a block device";
  if (S_ISLNK(mode)) return "it is a symbolic link";
  return "it is no regular file";
}

[[noreturn]] void refuseKind(mode_t mode) {
  throw WriteError{kindText(mode) + ", which only a file replaces"};
}

std::string temporaryPrefix(const std::string& name) {
  return "." + name + std::string(kTemporaryMark);
}

// Whether `entry` is a temporary file of `name`: the prefix and six letters or digits.
bool isTemporaryOf(std::string_view entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + kTemporaryLetters || !entry.starts_with(prefix)) {
    return false;
  }
  for (const char c : entry.substr(prefix.size())) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

std::string temporaryName(const std::string& name) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kTemporaryLetters] = {};
  if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    // Without the system's random bytes, the time and the process tell the names apart.
    std::uint64_t mixed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) *
            6364136223846793005u +
        static_cast<std::uint64_t>(::getpid());
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mixed >> 56);
      mixed = mixed * 6364136223846793005u + 1442695040888963407u;
    }
  }
  std::string temporary = temporaryPrefix(name);
  for (const unsigned char byte : bytes) temporary += kLetters[byte % kLetters.size()];
  return temporary;
}

// Removes the temporary files of `name` that no running import holds: those of runs that
// were killed before they could remove them. A running import holds a lock on its own from
// the moment it is made, so the lock that this run gets tells a leftover apart.
void removeLeftovers(int directory, const std::string& name) {
  const std::string prefix = temporaryPrefix(name);
  const int listing = ::dup(directory);
  if (listing < 0) return;
  DIR* entries = ::fdopendir(listing);
  if (entries == nullptr) {
    ::close(listing);
    return;
  }
  ::rewinddir(entries);
  while (const dirent* entry = ::readdir(entries)) {
    if (!isTemporaryOf(entry->d_name, prefix)) continue;
    const int handle = again([&] {
      return ::openat(directory, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    });
    if (handle < 0) continue;
    struct stat held {};
    struct stat named {};
    // The name must still lead to the file locked: a run that held it may have renamed it
    // into place meanwhile.
    if (::fstat(handle, &held) == 0 && S_ISREG(held.st_mode) &&
        again([&] { return ::flock(handle, LOCK_EX | LOCK_NB); }) == 0 &&
        ::fstatat(directory, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(held, named)) {
      ::unlinkat(directory, entry->d_name, 0);
    }
    ::close(handle);
  }
  ::closedir(entries);
}

// The temporary file, removed unless it was renamed into place.
struct TemporaryFile {
  int directory = -1;
  std::string name;
  int handle = -1;
  bool placed = false;
  TemporaryFile() = default;
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!placed && !name.empty()) ::unlinkat(directory, name.c_str(), 0);
    if (handle >= 0) ::close(handle);
  }
};

// Makes a new temporary file in `directory`, locked, with no other process's lock on it.
void makeTemporary(int directory, const std::string& name, TemporaryFile& temporary) {
  temporary.directory = directory;
  for (int tries = 0; tries < kTemporaryTries; ++tries) {
    const std::string candidate = temporaryName(name);
    const int handle = again([&] {
      return ::openat(directory, candidate.c_str(),
                      O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    });
    if (handle < 0) {
      if (errno == EEXIST) continue;
      throw WriteError{"cannot create a file in its directory: " + systemWords()};
    }
    // Another run that took it for a leftover in the moment before the lock may have
    // removed the name: the file is then no longer reachable, and another one is made.
    const bool locked = again([&] { return ::flock(handle, LOCK_EX | LOCK_NB); }) == 0;
    const bool lockless = !locked && errno != EWOULDBLOCK;
    struct stat made {};
    struct stat named {};
    if ((locked || lockless) && ::fstat(handle, &made) == 0 &&
        ::fstatat(directory, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        sameFile(made, named)) {
      temporary.name = candidate;
      temporary.handle = handle;
      return;
    }
    ::close(handle);
  }
  throw WriteError{"cannot create a file in its directory: no free name for a temporary file"};
}

void writeAll(int handle, const std::vector<std::string_view>& pieces) {
  for (const std::string_view content : pieces) {
    std::size_t done = 0;
    while (done < content.size()) {
      const ssize_t wrote = ::write(handle, content.data() + done, content.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        throw WriteError{systemWords()};
      }
      done += static_cast<std::size_t>(wrote);
    }
  }
}

// The device at the place, written as it is: opened without waiting (a device that is not
// ready fails at once), then written with waiting writes.
void writeDevice(const DatPlace& place, const std::vector<std::string_view>& pieces) {
  const int handle = again([&] {
    return ::openat(place.directory, place.name.c_str(),
                    O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  });
  if (handle < 0) throw WriteError{systemWords()};
  struct stat device {};
  if (::fstat(handle, &device) != 0 || !S_ISCHR(device.st_mode)) {
    const mode_t mode = device.st_mode;
    ::close(handle);
    if (S_ISREG(mode)) throw WriteError{"it was a device and is now a file"};
    refuseKind(mode);
  }
  const int flags = ::fcntl(handle, F_GETFL);
  if (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(handle);
    throw WriteError{systemWords()};
  }
  try {
    writeAll(handle, pieces);
  } catch (const WriteError&) {
    ::close(handle);
    throw;
  }
  if (::close(handle) != 0) throw WriteError{systemWords()};
}

}  // namespace

DatPlace::DatPlace(DatPlace&& other) noexcept
    : directory(other.directory),
      path(std::move(other.path)),
      name(std::move(other.name)),
      shown(std::move(other.shown)),
      device(other.device) {
  other.directory = -1;
}

DatPlace& DatPlace::operator=(DatPlace&& other) noexcept {
  if (this != &other) {
    if (directory >= 0) ::close(directory);
    directory = other.directory;
    path = std::move(other.path);
    name = std::move(other.name);
    shown = std::move(other.shown);
    device = other.device;
    other.directory = -1;
  }
  return *this;
}

DatPlace::~DatPlace() {
  if (directory >= 0) ::close(directory);
}

DatPlace openDatPlace(const std::string& path, const std::string& shown) {
  DatPlace place;
  place.shown = shown;
  fs::path target(path);
  // A link is followed here, to the end of its chain: its target is what is replaced (a
  // link to a missing file makes that file). A link that another process makes meanwhile
  // is followed in the same way.
  for (int look = 0; look < kLinkLooks; ++look) {
    if (place.directory >= 0) ::close(place.directory);
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    place.name = target.filename().string();
    place.directory =
        again([&] { return ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (place.directory < 0) {
      throw WriteError{"cannot create a file in its directory: " + systemWords()};
    }
    struct stat now {};
    if (::fstatat(place.directory, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return place;
      throw WriteError{systemWords()};
    }
    if (S_ISLNK(now.st_mode) && look + 1 < kLinkLooks) {
      std::string link(PATH_MAX, '\0');
      const ssize_t length =
          ::readlinkat(place.directory, place.name.c_str(), link.data(), link.size());
      // A link removed in the meantime leaves the name as it is now, for the next look.
      if (length >= 0) {
        link.resize(static_cast<std::size_t>(length));
        target = fs::path(link).is_absolute() ? fs::path(link) : directory / link;
      }
      continue;
    }
    if (S_ISCHR(now.st_mode)) {
      place.device = true;
    } else if (!S_ISREG(now.st_mode)) {
      refuseKind(now.st_mode);
    }
    return place;
  }
  return place;
}

void refuseTheInput(const DatPlace& place, const InputIdentity& input) {
  struct stat now {};
  if (::fstatat(place.directory, place.name.c_str(), &now, 0) == 0 && sameFile(now, input)) {
    throw ImportError{0, "it is the same file as " + place.shown +
                             ", which the import would replace; nothing was written"};
  }
}

namespace {

// The pieces written to a new temporary file beside the place, flushed to the disk; none
// for a device, which is written to as it stands when the files are put in place.
std::unique_ptr<TemporaryFile> prepare(const DatPlace& place,
                                       const std::vector<std::string_view>& pieces) {
  if (place.device) return nullptr;
  removeLeftovers(place.directory, place.name);
  auto temporary = std::make_unique<TemporaryFile>();
  makeTemporary(place.directory, place.name, *temporary);
  // The new file gets the old one's permissions, or those of any new file.
  struct stat old {};
  mode_t mode = 0;
  if (::fstatat(place.directory, place.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(temporary->handle, mode) != 0) throw WriteError{systemWords()};
  writeAll(temporary->handle, pieces);
  if (::fsync(temporary->handle) != 0) throw WriteError{systemWords()};
  return temporary;
}

void putInPlace(const DatPlace& place, const InputIdentity& input, TemporaryFile& temporary) {
  // What NAME.dat is now, right before it is replaced: the input (by a link made while it
  // was read) is refused, and so is anything but a regular file or a missing name.
  refuseTheInput(place, input);
  struct stat now {};
  const int looked = ::fstatat(place.directory, place.name.c_str(), &now, AT_SYMLINK_NOFOLLOW);
  if (looked != 0 && errno != ENOENT) throw WriteError{systemWords()};
  if (looked == 0 && S_ISLNK(now.st_mode)) {
    throw WriteError{"it became a symbolic link while the structure file was read"};
  }
  if (looked == 0 && !S_ISREG(now.st_mode)) refuseKind(now.st_mode);
  if (::renameat(place.directory, temporary.name.c_str(), place.directory, place.name.c_str()) !=
      0) {
    throw WriteError{systemWords()};
  }
  temporary.placed = true;
  // The lock is held until the file is closed, after its rename, so that no other run takes
  // it for a leftover under its temporary name. Its bytes are on the disk already (fsync).
  ::close(temporary.handle);
  temporary.handle = -1;
}

}  // namespace

void replaceFiles(const std::vector<DatWrite>& writes, const InputIdentity& input) {
  std::vector<std::unique_ptr<TemporaryFile>> temporaries;
  temporaries.reserve(writes.size());
  for (const DatWrite& write : writes) temporaries.push_back(prepare(*write.place, write.pieces));
  for (std::size_t i = 0; i < writes.size(); ++i) {
    if (temporaries[i] == nullptr) {
      writeDevice(*writes[i].place, writes[i].pieces);
    } else {
      putInPlace(*writes[i].place, input, *temporaries[i]);
    }
  }
}

Removal removeOwnFile(const std::string& path, std::string_view start, const InputIdentity& input) {
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string name = target.filename().string();
  Removal removal;
  const int directory =
      again([&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (directory < 0) return removal;
  const int handle = again([&] {
    return ::openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  });
  struct stat held {};
  bool ours =
      handle >= 0 && ::fstat(handle, &held) == 0 && S_ISREG(held.st_mode) && !sameFile(held, input);
  if (ours) {
    // The first line, or as much of it as tells it.
    std::string first(start.size(), '\0');
    std::size_t got = 0;
    while (got < first.size()) {
      const ssize_t read =
          again([&] { return ::read(handle, first.data() + got, first.size() - got); });
      if (read <= 0) break;
      got += static_cast<std::size_t>(read);
    }
    ours = got == first.size() && first == start;
  }
  struct stat named {};
  if (ours && ::fstatat(directory, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      sameFile(held, named)) {
    if (::unlinkat(directory, name.c_str(), 0) == 0) {
      removal.removed = true;
    } else {
      removal.failure = systemWords();
    }
  }
  if (handle >= 0) ::close(handle);
  ::close(directory);
  return removal;
}

}  // namespace sg
