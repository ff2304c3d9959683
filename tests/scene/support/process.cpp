/*
 * Searches the PATH directories in order and returns the first match that access() reports as
 * executable, or an empty path if there is none.
 */
#include "scene/support/process.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace sg::test {

namespace fs = std::filesystem;

fs::path findOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path != nullptr ? path : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty entry means the current directory, so "/bin::/usr/bin" tries "./program" second.
    const fs::path candidate = fs::path(dir.empty() ? "." : dir) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace sg::test
