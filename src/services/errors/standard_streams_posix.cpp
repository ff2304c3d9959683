// The report's plain character output to standard output and standard error, on a POSIX
// system.
#include <unistd.h>

#include <cerrno>

#include "services/errors/report.h"

namespace sg {

namespace {

void writeDescriptor(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

void writeStandardOutput(std::string_view bytes) { writeDescriptor(STDOUT_FILENO, bytes); }
void writeStandardError(std::string_view bytes) { writeDescriptor(STDERR_FILENO, bytes); }

}  // namespace sg
