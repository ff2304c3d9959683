// Writing NAME.dat: the whole file goes to a new temporary file beside it, which is
// renamed over NAME.dat only once every byte is written and flushed to the disk. A failed
// import, or a failed write, leaves any earlier NAME.dat as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sg {

// A file that cannot be written: why, in the system's words.
struct WriteError {
  std::string why;
};

// Header lines are made safe first: printable ASCII only (others become '?'), and never
// the atom keyword, which would make the converter read the line as an atom.
std::string headerLine(const std::string& text);

// Writes the pieces, one after the other, as the file `path` (a symbolic link is followed to
// the file it names).
void replaceFile(const std::string& path, const std::vector<std::string_view>& pieces);

}  // namespace sg
