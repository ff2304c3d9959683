// The names on a POSIX system: one drive, C:, whose root is the file system's root, and the
// lookup of each component among its directory's entries, as platform.h describes.
#include <optional>
#include <string>

#include "services/files/names_platform.h"
#include "services/files/os.h"
#include "services/files/platform.h"

namespace sg {

namespace {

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

NameStart startOfName(char drive, bool fromRoot, std::string_view name, std::string_view purpose) {
  if (drive != 0 && drive != kCurrentDrive) {
    refuseName(name, purpose, ErrorCode::DeviceUnavailable,
               "there is no drive " + std::string(1, drive) + ": (the only drive is C:)");
  }
  NameStart start{Text{kCurrentDrive, ':'}, {}};
  if (fromRoot) {
    start.directory = "/";
  } else if (const OsResult cwd = os().currentDirectory(&start.directory); !cwd.ok()) {
    // The working directory counts as the root of C: (see platform.h).
    refuseName(name, purpose, ErrorCode::DeviceUnavailable,
               withReason("the working directory cannot be found", cwd.error));
  }
  return start;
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

}  // namespace sg
