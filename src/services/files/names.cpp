#include "services/files/names.h"

#include <array>

#include "services/errors/run_error.h"
#include "services/files/os.h"
#include "services/files/platform.h"

namespace sg {

namespace {

struct DeviceEntry {
  std::string_view name;
  DeviceId id;
};

constexpr std::array kDeviceTable{
    DeviceEntry{"KYBD", DeviceId::Kybd}, DeviceEntry{"SCRN", DeviceId::Scrn},
    DeviceEntry{"CONS", DeviceId::Cons}, DeviceEntry{"COM1", DeviceId::Com1},
    DeviceEntry{"COM2", DeviceId::Com2}, DeviceEntry{"LPT1", DeviceId::Lpt1},
    DeviceEntry{"LPT2", DeviceId::Lpt2}, DeviceEntry{"LPT3", DeviceId::Lpt3},
    DeviceEntry{"PIPE", DeviceId::Pipe},
};

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Characters that no file name may hold (besides "*" and "?", and "." where it is a
// second one in its component).
bool isRejected(char c) {
  constexpr std::string_view kRejected = "\"+,:;<=>[]|*?";
  return static_cast<unsigned char>(c) < 32 || kRejected.find(c) != std::string_view::npos;
}

// Shapes one component to a name part of at most eight characters, a "." and an
// extension of three: when a component without "." reaches its ninth character, a "." is
// put in front of it, and such an extension keeps four characters. Characters beyond the
// extension are dropped (but still checked). Returns false for a rejected character or a
// second "." (a "." after a name part of nine or more characters is a second one).
bool shapeComponent(std::string_view component, Text* shaped) {
  shaped->clear();
  std::size_t nameLength = 0;
  bool inExtension = false;
  std::size_t extensionLength = 0;
  std::size_t extensionLimit = 0;
  for (const char c : component) {
    if (c == '.') {
      if (inExtension) return false;
      inExtension = true;
      extensionLimit = 3;
      shaped->push_back('.');
      continue;
    }
    if (isRejected(c)) return false;
    if (!inExtension) {
      if (nameLength < 8) {
        shaped->push_back(c);
        ++nameLength;
        continue;
      }
      inExtension = true;
      extensionLimit = 4;
      shaped->push_back('.');
    }
    if (extensionLength < extensionLimit) {
      shaped->push_back(c);
      ++extensionLength;
    }
  }
  return true;
}

// The upper-cased, shaped form under which a directory entry is found; empty when the
// entry has no such form.
Text entryKey(std::string_view entry) {
  Text shaped;
  if (!shapeComponent(entry, &shaped)) return Text();
  return upperCase(shaped);
}

// The entry of `directory` that `given` (shaped: `shaped`) names, or `shaped` itself when
// none does or the directory cannot be listed.
//
// A directory matches by its shaped name, so `molecules/benzene` finds the directory
// molecules. The file itself, the last component, matches only an entry whose upper-cased
// name is the shaped name as it stands: shaping would otherwise let TEST.inc stand for
// test.include or TEST.dat for test.dat~, and the converter would overwrite a file that the
// user never named.
std::string matchEntry(const std::string& directory, const Text& given, const Text& shaped,
                       bool lastComponent) {
  std::vector<std::string> entries;
  if (os().listDirectory(directory, &entries) != OsStatus::Ok) return shaped;
  const Text key = upperCase(shaped);
  const std::string* firstMatch = nullptr;
  for (const std::string& entry : entries) {
    if (entry == given || entry == shaped) return entry;
    if (firstMatch != nullptr) continue;
    if (lastComponent ? upperCase(entry) == key : entryKey(entry) == key) firstMatch = &entry;
  }
  return firstMatch != nullptr ? *firstMatch : shaped;
}

bool namesNullDevice(const Text& shaped) {
  const Text namePart = upperCase(shaped.substr(0, shaped.find('.')));
  return namePart == kNullDeviceName;
}

}  // namespace

std::optional<DeviceId> deviceNamed(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return std::nullopt;
  const Text head = upperCase(name.substr(0, 4));
  for (const DeviceEntry& entry : kDeviceTable) {
    if (head == entry.name) return entry.id;
  }
  return std::nullopt;
}

FileName parseFileName(std::string_view name) {
  FileName result;
  std::size_t at = 0;
  if (name.size() >= 2 && name[1] == ':') {
    if (upperCase(name.substr(0, 1))[0] != kCurrentDrive) raiseError(ErrorCode::DeviceUnavailable);
    at = 2;
  }
  result.fullPath.push_back(kCurrentDrive);
  result.fullPath.push_back(':');
  if (at < name.size() && isSeparator(name[at])) {
    result.startDirectory.push_back('/');
  } else {
    // The working directory counts as the root of C: (see platform.h).
    if (os().currentDirectory(&result.startDirectory) != OsStatus::Ok) {
      raiseError(ErrorCode::DeviceUnavailable);
    }
    result.fullPath.push_back('\\');
  }
  // Components between separators; the separators are copied as they are.
  std::string_view rest = name.substr(at);
  for (;;) {
    std::size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    Text shaped;
    if (!shapeComponent(rest.substr(0, end), &shaped)) raiseError(ErrorCode::BadFileName);
    result.fullPath += upperCase(shaped);
    result.given.emplace_back(rest.substr(0, end));
    result.shaped.push_back(std::move(shaped));
    if (end == rest.size()) break;
    result.fullPath.push_back(rest[end]);
    rest.remove_prefix(end + 1);
  }
  if (result.fullPath.size() > kMaxFullPath) raiseError(ErrorCode::BadFileName);
  return result;
}

std::string hostPath(const FileName& name) {
  if (namesNullDevice(name.shaped.back())) return std::string(kNullDevicePath);
  std::string path = name.startDirectory;
  for (std::size_t i = 0; i < name.shaped.size(); ++i) {
    if (name.shaped[i].empty()) continue;
    const bool last = i + 1 == name.shaped.size();
    const std::string entry = matchEntry(path, name.given[i], name.shaped[i], last);
    if (path.back() != '/') path.push_back('/');
    path += entry;
  }
  return path;
}

}  // namespace sg
