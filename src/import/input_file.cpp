#include "import/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>

#include "import/source_atom.h"

namespace sg {

std::string readStructureFile(const std::string& path, InputIdentity* identity) {
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (handle < 0) throw ImportError{0, std::string("cannot open it: ") + std::strerror(errno)};
  struct stat info {};
  if (::fstat(handle, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(handle);
    throw ImportError{0, "it is no regular file"};
  }
  if (identity != nullptr) {
    *identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  }
  if (info.st_size == 0) {
    ::close(handle);
    throw ImportError{0, "the file is empty"};
  }
  // zlib reads a plain file as it is and a gzip stream uncompressed.
  gzFile file = ::gzdopen(handle, "rb");
  if (file == nullptr) {
    ::close(handle);
    throw ImportError{0, "cannot read it: out of memory"};
  }
  ::gzbuffer(file, 1 << 17);
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  char block[1 << 16];
  for (;;) {
    const int got = ::gzread(file, block, sizeof block);
    if (got > 0) {
      bytes.append(block, static_cast<std::size_t>(got));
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
  if (bytes.empty()) throw ImportError{0, "the file is empty once uncompressed"};
  return bytes;
}

}  // namespace sg
