#include "scene/scene_stamp.h"

#include <array>
#include <cstddef>

namespace sg {

namespace {

constexpr std::string_view kOpening = " (stamp ";
constexpr std::size_t kDigits = 16;  // 64 bits, four to a hexadecimal digit
constexpr std::string_view kHexDigits = "0123456789abcdef";

// 64-bit FNV-1a: the offset basis and the prime of its definition.
constexpr std::uint64_t kOffsetBasis = 14695981039346656037ULL;
constexpr std::uint64_t kPrime = 1099511628211ULL;

std::uint64_t hashOn(std::uint64_t hash, std::string_view bytes) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= kPrime;
  }
  return hash;
}

// The checksum of a file that is `before`, the stamp's digits, then `after`.
std::uint64_t checksum(std::string_view before, std::string_view after) {
  return hashOn(hashOn(kOffsetBasis, before), after);
}

std::string hexDigits(std::uint64_t value) {
  std::string text(kDigits, '0');
  for (std::size_t i = kDigits; i-- > 0; value >>= 4) text[i] = kHexDigits[value & 0xf];
  return text;
}

}  // namespace

std::string fileBytes(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return bytes;
}

void stampLines(std::vector<std::string>& lines) {
  if (lines.empty()) return;
  std::string& first = lines.front();
  const bool sentence = !first.empty() && first.back() == '.';
  if (sentence) first.pop_back();
  first += kOpening;
  // The digits go here, at the same place in the line as in the file, which it begins;
  // the checksum is of the bytes around them.
  const std::size_t at = first.size();
  first += sentence ? ")." : ")";
  const std::string bytes = fileBytes(lines);
  const std::string_view all(bytes);
  first.insert(at, hexDigits(checksum(all.substr(0, at), all.substr(at))));
}

bool holdsItsStamp(std::string_view bytes) {
  const std::size_t lineEnd = bytes.find("\r\n");
  const std::string_view first = bytes.substr(0, lineEnd);
  const std::size_t opening = first.rfind(kOpening);
  if (opening == std::string_view::npos) return false;
  const std::size_t at = opening + kOpening.size();
  if (first.size() < at + kDigits + 1 || first[at + kDigits] != ')') return false;
  const std::string_view digits = first.substr(at, kDigits);
  if (digits.find_first_not_of(kHexDigits) != std::string_view::npos) return false;
  return digits == hexDigits(checksum(bytes.substr(0, at), bytes.substr(at + kDigits)));
}

}  // namespace sg
