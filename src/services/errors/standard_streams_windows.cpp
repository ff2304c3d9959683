// The report's plain character output to standard output and standard error, on Windows:
// the bytes as they are, through the standard handles (the C library's descriptors would
// turn each LF into CR LF).
#include <windows.h>

#include <algorithm>

#include "services/errors/report.h"

namespace sg {

namespace {

void writeHandle(DWORD which, std::string_view bytes) {
  const HANDLE handle = ::GetStdHandle(which);
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
  while (!bytes.empty()) {
    const DWORD asked = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(handle, bytes.data(), asked, &written, nullptr) || written == 0) return;
    bytes.remove_prefix(written);
  }
}

}  // namespace

void writeStandardOutput(std::string_view bytes) { writeHandle(STD_OUTPUT_HANDLE, bytes); }
void writeStandardError(std::string_view bytes) { writeHandle(STD_ERROR_HANDLE, bytes); }

}  // namespace sg
