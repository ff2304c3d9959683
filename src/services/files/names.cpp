#include "services/files/names.h"

#include <cstdint>
#include <optional>
#include <string>

#include "services/errors/run_error.h"
#include "services/files/os.h"
#include "services/files/platform.h"

namespace sg {

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Characters that no file name may hold (besides "*" and "?", and "." where it is a
// second one in its component).
bool isRejected(char c) {
  constexpr std::string_view kRejected = "\"+,:;<=>[]|*?";
  return static_cast<unsigned char>(c) < 32 || kRejected.find(c) != std::string_view::npos;
}

// Why a component has no shape: none, a rejected character, a second ".", or a "." after a
// name part of nine or more characters (whose ninth already began the extension).
enum class ShapeFault : std::uint8_t { None, RejectedCharacter, SecondDot, LongNamePart };

struct Shaping {
  ShapeFault fault = ShapeFault::None;
  char character = 0;  // the rejected character
};

// Shapes one component to a name part of at most eight characters, a "." and an
// extension of three: when a component without "." reaches its ninth character, a "." is
// put in front of it, and such an extension keeps four characters. Characters beyond the
// extension are dropped (but still checked).
Shaping shapeComponent(std::string_view component, Text* shaped) {
  shaped->clear();
  std::size_t nameLength = 0;
  bool inExtension = false;
  bool dotPutIn = false;
  std::size_t extensionLength = 0;
  std::size_t extensionLimit = 0;
  for (const char c : component) {
    if (c == '.') {
      if (inExtension) return {dotPutIn ? ShapeFault::LongNamePart : ShapeFault::SecondDot};
      inExtension = true;
      extensionLimit = 3;
      shaped->push_back('.');
      continue;
    }
    if (isRejected(c)) return {ShapeFault::RejectedCharacter, c};
    if (!inExtension) {
      if (nameLength < 8) {
        shaped->push_back(c);
        ++nameLength;
        continue;
      }
      inExtension = true;
      dotPutIn = true;
      extensionLimit = 4;
      shaped->push_back('.');
    }
    if (extensionLength < extensionLimit) {
      shaped->push_back(c);
      ++extensionLength;
    }
  }
  return {};
}

// The upper-cased, shaped form under which a directory entry is found; empty when the
// entry has no such form.
Text entryKey(std::string_view entry) {
  Text shaped;
  if (shapeComponent(entry, &shaped).fault != ShapeFault::None) return Text();
  return upperCase(shaped);
}

// Whether `entry`, a to z taken as A to Z, is `key` (which is upper-cased already).
bool equalsUpperCased(std::string_view entry, std::string_view key) {
  if (entry.size() != key.size()) return false;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    const char c = entry[i];
    if ((c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) != key[i]) return false;
  }
  return true;
}

// The search for one component's entry while its directory streams past: the entry spelled
// exactly as given (or as shaped) that comes first in byte order, else the first in byte
// order that matches. Only those two are kept, so the memory is the same for a directory
// of any size; the choice is the one that a sorted listing, read from its start, gives.
struct EntrySearch {
  std::string_view given;
  std::string_view shaped;
  Text key;
  bool lastComponent = false;
  std::optional<std::string> exact;
  std::optional<std::string> match;
};

void visitEntry(void* context, std::string_view entry) {
  EntrySearch& search = *static_cast<EntrySearch*>(context);
  if (entry == search.given || entry == search.shaped) {
    if (!search.exact || entry < *search.exact) search.exact = std::string(entry);
    return;
  }
  if (search.exact || (search.match && !(entry < *search.match))) return;
  const bool matches =
      search.lastComponent ? equalsUpperCased(entry, search.key) : entryKey(entry) == search.key;
  if (matches) search.match = std::string(entry);
}

// The entry of `directory` that `given` (shaped: `shaped`) names, if any; none as well when
// the directory cannot be read.
//
// A directory matches by its shaped name, so `molecules/benzene` finds the directory
// molecules. The file itself, the last component, matches only an entry whose upper-cased
// name is the shaped name as it stands: shaping would otherwise let TEST.inc stand for
// test.include or TEST.dat for test.dat~, and the converter would overwrite a file that the
// user never named.
std::optional<std::string> matchEntry(const std::string& directory, const Text& given,
                                      const Text& shaped, bool lastComponent) {
  EntrySearch search{given, shaped, upperCase(shaped), lastComponent, {}, {}};
  if (!os().scanDirectory(directory, visitEntry, &search).ok()) return std::nullopt;
  return search.exact ? search.exact : search.match;
}

bool namesNullDevice(const Text& shaped) {
  const Text namePart = upperCase(shaped.substr(0, shaped.find('.')));
  return namePart == kNullDeviceName;
}

}  // namespace

const Device* deviceNamed(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return nullptr;
  const Text head = upperCase(name.substr(0, 4));
  for (const Device& device : kDevices) {
    if (head == device.name) return &device;
  }
  return nullptr;
}

namespace {

// Notes why a name is refused, and raises `code`.
[[noreturn]] void refuseName(std::string_view name, std::string_view purpose, ErrorCode code,
                             std::string_view reason) {
  std::string text = "cannot open " + std::string(name);
  if (!purpose.empty()) text += " " + std::string(purpose);
  raiseError(code, text + ": " + std::string(reason));
}

std::string shapeFaultText(const Shaping& shaping, std::string_view component) {
  switch (shaping.fault) {
    case ShapeFault::RejectedCharacter: {
      const auto code = static_cast<unsigned char>(shaping.character);
      if (code < 32)
        return "a file name may not hold a control character (code " + std::to_string(code) + ")";
      std::string text = "a file name may not hold \"";
      text.push_back(shaping.character);
      text.push_back('"');
      return text;
    }
    case ShapeFault::LongNamePart:
      return "\"" + std::string(component.substr(0, component.find('.'))) +
             "\" is longer than the eight characters a name may have before its \".\"";
    default:
      return "\"" + std::string(component) + "\" holds a second \".\"";
  }
}

}  // namespace

FileName parseFileName(std::string_view name, std::string_view purpose) {
  FileName result;
  std::size_t at = 0;
  if (name.size() >= 2 && name[1] == ':') {
    if (upperCase(name.substr(0, 1))[0] != kCurrentDrive) {
      refuseName(name, purpose, ErrorCode::DeviceUnavailable,
                 "there is no drive " + upperCase(name.substr(0, 2)) + " (the only drive is C:)");
    }
    at = 2;
  }
  result.fullPath.push_back(kCurrentDrive);
  result.fullPath.push_back(':');
  if (at < name.size() && isSeparator(name[at])) {
    result.startDirectory.push_back('/');
  } else {
    // The working directory counts as the root of C: (see platform.h).
    if (const OsResult cwd = os().currentDirectory(&result.startDirectory); !cwd.ok()) {
      refuseName(name, purpose, ErrorCode::DeviceUnavailable,
                 withReason("the working directory cannot be found", cwd.error));
    }
    result.fullPath.push_back('\\');
  }
  // Components between separators; the separators are copied as they are.
  std::string_view rest = name.substr(at);
  for (;;) {
    std::size_t end = 0;
    while (end < rest.size() && !isSeparator(rest[end])) ++end;
    Text shaped;
    const std::string_view component = rest.substr(0, end);
    if (const Shaping shaping = shapeComponent(component, &shaped);
        shaping.fault != ShapeFault::None) {
      refuseName(name, purpose, ErrorCode::BadFileName, shapeFaultText(shaping, component));
    }
    result.fullPath += upperCase(shaped);
    result.given.emplace_back(component);
    result.shaped.push_back(std::move(shaped));
    if (end == rest.size()) break;
    result.fullPath.push_back(rest[end]);
    rest.remove_prefix(end + 1);
  }
  if (result.fullPath.size() > kMaxFullPath) {
    refuseName(name, purpose, ErrorCode::BadFileName,
               "its full path " + result.fullPath + " is longer than " +
                   std::to_string(kMaxFullPath) + " characters");
  }
  // A file needs a name before its suffix: "SUB/", "SUB/.dat" and "C:.dat" name none, and
  // would otherwise reach a hidden file ".dat" or the directory itself.
  const Text& last = result.shaped.back();
  if (last.empty() || last.front() == '.') {
    refuseName(name, purpose, ErrorCode::BadFileName,
               last.empty() ? "there is no file name after the last \"\\\" or \"/\""
                            : "there is no file name before \"" + result.given.back() + "\"");
  }
  return result;
}

HostPath findOnDisk(const FileName& name) {
  HostPath result;
  if (namesNullDevice(name.shaped.back())) {
    result.path = result.shown = std::string(kNullDevicePath);
    result.found = true;
    return result;
  }
  result.path = name.startDirectory;
  const bool absolute = name.startDirectory == "/";
  if (absolute) result.shown = "/";
  for (std::size_t i = 0; i < name.shaped.size(); ++i) {
    if (name.shaped[i].empty()) continue;
    const bool last = i + 1 == name.shaped.size();
    const std::optional<std::string> entry =
        matchEntry(result.path, name.given[i], name.shaped[i], last);
    const std::string& component = entry ? *entry : name.shaped[i];
    if (result.path.back() != '/') result.path.push_back('/');
    result.path += component;
    if (!result.shown.empty() && result.shown.back() != '/') result.shown.push_back('/');
    result.shown += component;
    if (last) result.found = entry.has_value();
  }
  return result;
}

std::string hostPath(const FileName& name) { return findOnDisk(name).path; }

}  // namespace sg
