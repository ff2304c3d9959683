#include "import/parts.h"

#include <algorithm>

namespace sg {

namespace {

// The characters a name's last component may have.
constexpr std::size_t kLongestName = 8;

}  // namespace

std::string partName(std::string_view baseName, std::size_t part) {
  if (part == 0) return std::string(baseName);
  const std::size_t slash = baseName.find_last_of("/\\:");
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string number = std::to_string(part + 1);
  const std::string_view last = baseName.substr(start);
  const std::size_t kept = std::min(last.size(), kLongestName - number.size());
  return std::string(baseName.substr(0, start)) + std::string(last.substr(0, kept)) + number;
}

}  // namespace sg
