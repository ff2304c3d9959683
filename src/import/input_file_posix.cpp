#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "import/input_platform.h"
#include "import/source_atom.h"

namespace sg {

namespace {

// What a handle is, for reading; empty when it is read.
std::string refusedKind(const struct stat& info) {
  if (S_ISDIR(info.st_mode)) return "it is a directory";
  if (S_ISBLK(info.st_mode)) return "it is a block device";
  if (S_ISREG(info.st_mode) || S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) return {};
  return "it is no regular file, pipe or character device";
}

}  // namespace

OpenedInput openInput(const std::string& path) {
  // O_NONBLOCK: opening a FIFO waits for a writer, a terminal line for its carrier;
  // neither may hold the import. The reads that follow wait as reads of a stream do.
  const int handle = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (handle < 0) throw ImportError{0, std::string("cannot open it: ") + std::strerror(errno)};
  struct stat info {};
  std::string refused = ::fstat(handle, &info) != 0
                            ? std::string("cannot read it: ") + std::strerror(errno)
                            : refusedKind(info);
  const int flags = refused.empty() ? ::fcntl(handle, F_GETFL) : 0;
  if (refused.empty() && (flags < 0 || ::fcntl(handle, F_SETFL, flags & ~O_NONBLOCK) != 0)) {
    refused = std::string("cannot read it: ") + std::strerror(errno);
  }
  if (!refused.empty()) {
    ::close(handle);
    throw ImportError{0, refused};
  }
  OpenedInput opened;
  opened.descriptor = handle;
  opened.regular = S_ISREG(info.st_mode);
  opened.size = opened.regular ? static_cast<std::uint64_t>(info.st_size) : 0;
  opened.identity = {static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
  return opened;
}

void closeInput(int descriptor) { ::close(descriptor); }

}  // namespace sg
