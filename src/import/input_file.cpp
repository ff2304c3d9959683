#include "import/input_file.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "import/input_platform.h"
#include "import/source_atom.h"

namespace sg {

namespace {

std::string tooLarge(std::uint64_t limit, bool compressed) {
  return std::string("it is larger than ") + sizeText(limit) +
         (compressed ? " once uncompressed" : "") + ", the limit; --max-size raises it";
}

}  // namespace

std::string sizeText(std::uint64_t bytes) {
  static constexpr const char* kUnits[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  if (bytes == 0 || bytes % 1024 != 0) return std::to_string(bytes) + " bytes";
  std::size_t unit = 0;
  bytes /= 1024;
  while (bytes % 1024 == 0 && unit + 1 < std::size(kUnits)) {
    bytes /= 1024;
    ++unit;
  }
  return std::to_string(bytes) + " " + kUnits[unit];
}

std::string readStructureFile(const std::string& path, std::uint64_t limit,
                              InputIdentity* identity) {
  const OpenedInput opened = openInput(path);
  if (identity != nullptr) *identity = opened.identity;
  const bool regular = opened.regular;
  if (regular && opened.size == 0) {
    closeInput(opened.descriptor);
    throw ImportError{0, "the file is empty"};
  }
  // zlib reads a plain file as it is and a gzip stream uncompressed.
  gzFile file = ::gzdopen(opened.descriptor, "rb");
  if (file == nullptr) {
    closeInput(opened.descriptor);
    throw ImportError{0, "cannot read it: out of memory"};
  }
  ::gzbuffer(file, 1 << 17);
  std::string bytes;
  if (regular) {
    bytes.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(opened.size, limit)));
  }
  char block[1 << 16];
  for (;;) {
    // One byte past the limit tells a file of exactly `limit` bytes from a larger one.
    const std::uint64_t room = limit + 1 - bytes.size();
    const int got =
        ::gzread(file, block, static_cast<unsigned>(std::min<std::uint64_t>(room, sizeof block)));
    if (got > 0) {
      // The string grows by doubling, but never past the limit and its one byte more, so
      // that a file near the limit takes no twice its memory.
      const std::size_t needed = bytes.size() + static_cast<std::size_t>(got);
      if (needed > bytes.capacity()) {
        bytes.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(limit + 1, std::max(needed, 2 * bytes.capacity()))));
      }
      bytes.append(block, static_cast<std::size_t>(got));
      if (bytes.size() > limit) {
        const bool compressed = ::gzdirect(file) == 0;
        ::gzclose(file);
        throw ImportError{0, tooLarge(limit, compressed)};
      }
      continue;
    }
    if (got == 0) break;
    int code = Z_OK;
    const char* why = ::gzerror(file, &code);
    const std::string text =
        code == Z_ERRNO ? std::strerror(errno) : (why != nullptr ? why : "unknown error");
    ::gzclose(file);
    throw ImportError{0, "cannot read it: " + text};
  }
  // A gzip stream cut short ends without an error from gzread, but gzclose_r and the
  // last error say so.
  int code = Z_OK;
  const char* why = ::gzerror(file, &code);
  std::string last = why != nullptr ? why : "";
  // zlib names the file by its handle ("<fd:3>: unexpected end of file").
  if (last.rfind("<fd:", 0) == 0 && last.find(": ") != std::string::npos) {
    last.erase(0, last.find(": ") + 2);
  }
  if (::gzclose(file) != Z_OK || code != Z_OK) {
    throw ImportError{0, "the compressed data are damaged or cut short" +
                             (last.empty() ? std::string() : " (" + last + ")")};
  }
  if (bytes.empty()) {
    throw ImportError{0, regular ? "the file is empty once uncompressed"
                                 : "nothing came from it (a pipe or device read to its end)"};
  }
  return bytes;
}

}  // namespace sg
