#include "import/dat_file.h"

#include <cctype>

namespace sg {

std::string headerLine(const std::string& text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    line += u >= 32 && u < 127 ? c : '?';
  }
  // The converter looks for the keyword in any line; a "(" set apart keeps it out.
  for (std::size_t at = 0; at + kAtomKeyword.size() <= line.size(); ++at) {
    bool same = true;
    for (std::size_t i = 0; i < kAtomKeyword.size() && same; ++i) {
      same = std::tolower(static_cast<unsigned char>(line[at + i])) == kAtomKeyword[i];
    }
    if (same) line.insert(at + kAtomKeyword.size() - 1, " ");
  }
  return line;
}

}  // namespace sg
