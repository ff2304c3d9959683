#include <windows.h>

#include <atomic>
#include <cctype>
#include <memory>
#include <random>

#include "import/dat_file.h"
#include "import/source_atom.h"
#include "services/files/os.h"
#include "services/files/os_windows.h"
#include "services/text/unicode.h"

namespace sg {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The temporary file's name: the prefix, then this many letters and digits.
constexpr std::string_view kTemporaryMark = ".sphergen-import-";
constexpr std::size_t kTemporaryLetters = 6;
constexpr int kTemporaryTries = 100;

std::string systemWords(DWORD error = ::GetLastError()) {
  // withReason gives "TEXT: the system's words"; only the words are wanted here.
  const std::string text = withReason("-", static_cast<int>(error));
  return text.size() > 3 ? text.substr(3) : text;
}

std::wstring wideName(const std::string& path) {
  std::wstring name;
  if (!windows::systemPath(path, &name)) {
    throw WriteError{"the name is no UTF-8 text"};
  }
  return name;
}

// A handle that closes itself.
struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE opened) : value(opened) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (value != INVALID_HANDLE_VALUE) ::CloseHandle(value);
  }
  bool open() const { return value != INVALID_HANDLE_VALUE; }
};

// What `path` is now: opened with no access at all (a directory too), so that nothing of
// the file is touched.
enum class Kind { Missing, File, Directory, Device, Other };

struct Look {
  Kind kind = Kind::Missing;
  FileIdentity identity;
  std::string finalPath;  // a file's path with every link followed
};

Look lookAt(const std::string& path) {
  Look look;
  Handle handle(::CreateFileW(wideName(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.open()) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return look;
    throw WriteError{error == ERROR_PATH_NOT_FOUND
                         ? "cannot create a file in its directory: " + systemWords(error)
                         : systemWords(error)};
  }
  const DWORD type = ::GetFileType(handle.value);
  if (type == FILE_TYPE_CHAR) {
    look.kind = Kind::Device;
    return look;
  }
  if (type != FILE_TYPE_DISK) {
    look.kind = Kind::Other;
    return look;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.value, &info)) throw WriteError{systemWords()};
  look.identity = windows::identityOf(info);
  look.kind =
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Directory : Kind::File;
  // Where the system cannot tell the path, it stays empty and the name is used as it is.
  if (look.kind == Kind::File) windows::openedPath(handle.value, &look.finalPath);
  return look;
}

[[noreturn]] void refuseKind(Kind kind) {
  throw WriteError{
      std::string(kind == Kind::Directory ? "it is a directory" : "it is no regular file") +
      ", which only a file replaces"};
}

std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of("\\/");
  if (slash == std::string::npos) return ".";
  // "C:\X.DAT": the root's own separator stays.
  if (slash == 2 && path.size() > 1 && path[1] == ':') return path.substr(0, 3);
  return path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
  return path.substr(path.find_last_of("\\/") + 1);
}

std::string temporaryPrefix(const std::string& name) {
  return "." + name + std::string(kTemporaryMark);
}

std::string joined(const std::string& directory, const std::string& name) {
  if (!directory.empty() && (directory.back() == '\\' || directory.back() == '/')) {
    return directory + name;
  }
  return directory + "\\" + name;
}

// Whether `entry` is a temporary file of the prefix: it and six letters or digits.
bool isTemporaryOf(std::string_view entry, const std::string& prefix) {
  if (entry.size() != prefix.size() + kTemporaryLetters || !entry.starts_with(prefix)) {
    return false;
  }
  for (const char c : entry.substr(prefix.size())) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) return false;
  }
  return true;
}

// Deletes the temporary files of the place that no living run holds open: each run keeps
// its own open without sharing its deletion, so DeleteFile fails on those.
void removeLeftovers(const DatPlace& place) {
  const std::string directory = directoryOf(place.path);
  const std::string prefix = temporaryPrefix(place.name);
  WIN32_FIND_DATAW entry{};
  const HANDLE search = ::FindFirstFileW(wideName(joined(directory, prefix + "*")).c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = utf8Text(entry.cFileName);
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && isTemporaryOf(name, prefix)) {
      ::DeleteFileW(wideName(joined(directory, name)).c_str());
    }
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
}

// The temporary file, deleted (through its handle) unless it was renamed into place.
struct TemporaryFile {
  Handle handle;
  bool placed = false;
  ~TemporaryFile() {
    if (!placed && handle.open()) {
      FILE_DISPOSITION_INFO dispose{};
      dispose.DeleteFile = TRUE;
      ::SetFileInformationByHandle(handle.value, FileDispositionInfo, &dispose, sizeof dispose);
    }
  }
};

std::string temporaryName(const std::string& name) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // The process and a count make the name unique within this machine's runs, the random
  // device apart from runs that reuse a process number.
  static std::atomic<unsigned> count{0};
  std::uint64_t mixed = (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 32) ^
                        (static_cast<std::uint64_t>(std::random_device{}()) << 8) ^
                        count.fetch_add(1) ^ ::GetTickCount64();
  std::string temporary = temporaryPrefix(name);
  for (std::size_t i = 0; i < kTemporaryLetters; ++i) {
    mixed = mixed * 6364136223846793005u + 1442695040888963407u;
    temporary += kLetters[(mixed >> 33) % kLetters.size()];
  }
  return temporary;
}

void writeAll(HANDLE handle, const std::vector<std::string_view>& pieces) {
  for (const std::string_view content : pieces) {
    std::size_t done = 0;
    while (done < content.size()) {
      const DWORD chunk =
          static_cast<DWORD>(std::min<std::size_t>(content.size() - done, 1u << 30));
      DWORD wrote = 0;
      if (!::WriteFile(handle, content.data() + done, chunk, &wrote, nullptr)) {
        throw WriteError{systemWords()};
      }
      if (wrote == 0) throw WriteError{systemWords(ERROR_DISK_FULL)};
      done += wrote;
    }
  }
}

std::unique_ptr<TemporaryFile> prepare(const DatPlace& place,
                                       const std::vector<std::string_view>& pieces) {
  if (place.device) return nullptr;
  removeLeftovers(place);
  auto temporary = std::make_unique<TemporaryFile>();
  const std::string directory = directoryOf(place.path);
  for (int tries = 0; tries < kTemporaryTries && !temporary->handle.open(); ++tries) {
    const std::wstring name = wideName(joined(directory, temporaryName(place.name)));
    // DELETE: it is renamed, or deleted, through this handle. Shared for reading only: no
    // other run can delete it while this one holds it.
    const HANDLE made = ::CreateFileW(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (made != INVALID_HANDLE_VALUE) {
      temporary->handle.value = made;
    } else if (::GetLastError() != ERROR_FILE_EXISTS) {
      throw WriteError{"cannot create a file in its directory: " + systemWords()};
    }
  }
  if (!temporary->handle.open()) {
    throw WriteError{"cannot create a file in its directory: no free name for a temporary file"};
  }
  writeAll(temporary->handle.value, pieces);
  if (!::FlushFileBuffers(temporary->handle.value)) throw WriteError{systemWords()};
  return temporary;
}

void putInPlace(const DatPlace& place, const InputIdentity& input, TemporaryFile& temporary) {
  // What NAME.dat is now, right before it is replaced.
  refuseTheInput(place, input);
  const Look now = lookAt(place.path);
  if (now.kind != Kind::Missing && now.kind != Kind::File) refuseKind(now.kind);
  const std::wstring target = wideName(place.path);
  // FILE_RENAME_INFO ends in the new name, of the length it gives.
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(bytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), rename->FileName);
  if (!::SetFileInformationByHandle(temporary.handle.value, FileRenameInfo, rename,
                                    static_cast<DWORD>(bytes))) {
    throw WriteError{systemWords()};
  }
  temporary.placed = true;
}

void writeDevice(const DatPlace& place, const std::vector<std::string_view>& pieces) {
  Handle handle(::CreateFileW(wideName(place.path).c_str(), GENERIC_WRITE, kShareAll, nullptr,
                              OPEN_EXISTING, 0, nullptr));
  if (!handle.open()) throw WriteError{systemWords()};
  if (::GetFileType(handle.value) != FILE_TYPE_CHAR) {
    throw WriteError{"it was a device and is now a file"};
  }
  writeAll(handle.value, pieces);
}

}  // namespace

DatPlace::DatPlace(DatPlace&& other) noexcept
    : directory(other.directory),
      path(std::move(other.path)),
      name(std::move(other.name)),
      shown(std::move(other.shown)),
      device(other.device) {}

DatPlace& DatPlace::operator=(DatPlace&& other) noexcept {
  if (this != &other) {
    directory = other.directory;
    path = std::move(other.path);
    name = std::move(other.name);
    shown = std::move(other.shown);
    device = other.device;
  }
  return *this;
}

DatPlace::~DatPlace() = default;

DatPlace openDatPlace(const std::string& path, const std::string& shown) {
  DatPlace place;
  place.shown = shown;
  place.path = path;
  const Look look = lookAt(path);
  if (look.kind == Kind::Missing) {
    // A new file: its directory must be there.
    const DWORD attributes = ::GetFileAttributesW(wideName(directoryOf(path)).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      throw WriteError{
          "cannot create a file in its directory: " +
          systemWords(attributes == INVALID_FILE_ATTRIBUTES ? ::GetLastError() : ERROR_DIRECTORY)};
    }
  } else if (look.kind == Kind::Device) {
    place.device = true;
  } else if (look.kind != Kind::File) {
    refuseKind(look.kind);
  } else if (!look.finalPath.empty()) {
    // A link is followed: its target is what is replaced.
    place.path = look.finalPath;
  }
  place.name = baseNameOf(place.path);
  return place;
}

void refuseTheInput(const DatPlace& place, const InputIdentity& input) {
  if (place.device) return;
  const Look now = lookAt(place.path);
  if (now.kind == Kind::File && now.identity.device == input.device &&
      now.identity.file == input.inode) {
    throw ImportError{0, "it is the same file as " + place.shown +
                             ", which the import would replace; nothing was written"};
  }
}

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
  Removal removal;
  // Opened as it is, a link or junction not followed, with the right to delete it: the file
  // removed is the one that was read, whatever happens to its name meanwhile.
  Handle handle(::CreateFileW(wideName(path).c_str(), GENERIC_READ | DELETE, kShareAll, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.open() || ::GetFileType(handle.value) != FILE_TYPE_DISK) return removal;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(handle.value, &info)) return removal;
  constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
  const FileIdentity identity = windows::identityOf(info);
  if ((info.dwFileAttributes & kNotPlain) != 0 ||
      (identity.device == input.device && identity.file == input.inode)) {
    return removal;
  }
  // The first line, or as much of it as tells it.
  std::string first(start.size(), '\0');
  std::size_t got = 0;
  while (got < first.size()) {
    DWORD read = 0;
    if (!::ReadFile(handle.value, first.data() + got, static_cast<DWORD>(first.size() - got), &read,
                    nullptr) ||
        read == 0) {
      break;
    }
    got += read;
  }
  if (got != first.size() || first != start) return removal;
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  if (::SetFileInformationByHandle(handle.value, FileDispositionInfo, &disposition,
                                   sizeof disposition)) {
    removal.removed = true;
  } else {
    removal.failure = systemWords();
  }
  return removal;
}

}  // namespace sg
