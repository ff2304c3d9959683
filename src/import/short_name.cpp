/*
 * Makes short data file names from a structure file's name and escapes that name for the header.
 * shortDataName reduces the name to its base once, then offers numbered candidates to the caller's
 * `use` until one is not Taken.
 */
#include "import/short_name.h"

#include <cctype>

#include "import/host_path.h"

namespace sg {

namespace {

constexpr std::size_t kLongestName = 8;  // sphergen's name part before ".dat"
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

std::string lastComponent(std::string_view file) { return fileNameOf(file); }

}  // namespace

std::string shortNameBase(std::string_view file) {
  const std::string name = lastComponent(file);
  std::string base;
  for (const char c : name.substr(0, name.find('.'))) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Bytes of multi-byte letters are dropped before isalnum, whose answer for them depends on the
    // locale.
    if (u >= 128) continue;
    if (std::isalnum(u) || c == '_' || (c == '-' && !base.empty())) {
      base.push_back(static_cast<char>(std::toupper(u)));
    } else if (c == ' ') {
      base.push_back('_');
    }
  }
  return base.empty() ? "MOL" : base;
}

std::string shortNameCandidate(std::string_view base, int n) {
  if (n == 0) return std::string(base.substr(0, kLongestName));
  const std::string ending = "~" + std::to_string(n);
  // The number eats into the base: "~9999" still leaves three of its characters.
  return std::string(base.substr(0, kLongestName - ending.size())) + ending;
}

std::optional<std::string> shortDataName(std::string_view file,
                                         const std::function<NameUse(const std::string&)>& use) {
  const std::string base = shortNameBase(file);
  // Candidate 0 is the plain cut, so the bound is inclusive.
  for (int n = 0; n <= kShortNameTries; ++n) {
    std::string candidate = shortNameCandidate(base, n);
    if (use(candidate) != NameUse::Taken) return candidate;
  }
  return std::nullopt;
}

std::string headerSource(std::string_view file) {
  std::string text;
  for (const char c : lastComponent(file)) {
    // Without the cast, a negative char would index kHexDigits out of range below.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u >= 32 && u < 127 && c != '%') {
      text.push_back(c);
    } else {
      text += '%';
      text += kHexDigits[u >> 4];
      text += kHexDigits[u & 0xf];
    }
  }
  return text;
}

}  // namespace sg
