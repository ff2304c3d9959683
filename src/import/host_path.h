// Names in UTF-8 as std::filesystem takes them on every system: its narrow strings are the
// ANSI code page on Windows, which loses every character beyond it, while the importer's
// names (from the command line and from sphergen's lookup) are UTF-8 everywhere.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace sg {

inline std::filesystem::path hostPath(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// The last component of a name: "4JSV.pdb" of "data/4JSV.pdb".
inline std::string fileNameOf(std::string_view utf8) { return utf8Of(hostPath(utf8).filename()); }

}  // namespace sg
