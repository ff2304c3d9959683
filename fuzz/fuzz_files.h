// What the fuzz targets that run on real files share: one scratch directory for the
// process, made once, and a whole file read back.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace sg::fuzz {

// A new directory under the system's temporary directory, named from `prefix`, the same
// one for every input of the run.
inline const std::filesystem::path& workDirectory(const char* prefix) {
  static const std::filesystem::path dir = [prefix] {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return std::filesystem::path(pattern);
  }();
  return dir;
}

inline std::string readAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace sg::fuzz
