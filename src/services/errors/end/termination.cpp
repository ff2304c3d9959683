#include "services/errors/end/termination.h"

#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "services/files/channels.h"

namespace sg {

namespace {

// Plain character output to file descriptor 1, outside the console layer, so that the
// report is written whether or not standard output is redirected. A closed or broken
// standard output loses the report but must not stop the run from closing its files.
void writeStandardOutput(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void appendHex4(std::string& out, std::uint16_t value) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHexDigits[(value >> shift) & 0xF]);
}

// Closes every channel; a failure while closing is reported like any other RunError, and
// the channel layer has already discarded the channel concerned, so the next attempt goes
// on with the rest. Returns the code of the last failure, or 0.
int closeAllReporting() {
  int lastCode = 0;
  for (;;) {
    try {
      closeAll();
      return lastCode;
    } catch (const RunError& error) {
      writeStandardOutput(reportText(error, lastCallSite()));
      lastCode = static_cast<int>(error.code);
    }
  }
}

// When a person sits at the console, the report stays on the screen until a key is hit.
void offerKeyPrompt() {
  if (!consoleIsInteractive()) return;
  // Keys typed before the prompt are thrown away now, not after it shows, so that a key
  // hit as soon as the prompt appears is never lost with them.
  discardTypedKeys();
  writeStandardOutput("\r\nHit any key to return to system");
  waitForKey();
  writeStandardOutput("\r\n");
}

}  // namespace

std::string reportText(RunError error, CallSite site) {
  std::string report = "\r\n";
  report += errorMessage(static_cast<int>(error.code));
  report += " in module SPHERGEN at address ";
  appendHex4(report, site.segment);
  report += ':';
  appendHex4(report, site.offset);
  report += "\r\n";
  return report;
}

int endNormally(int status) {
  const int closeFailure = closeAllReporting();
  if (closeFailure == 0) return status;
  offerKeyPrompt();
  return closeFailure;
}

int endAfterError(RunError error) {
  writeStandardOutput(reportText(error, lastCallSite()));
  // A failure while closing is reported too, but the run ended because of `error`, and its
  // code is the exit status.
  static_cast<void>(closeAllReporting());
  offerKeyPrompt();
  return static_cast<int>(error.code);
}

}  // namespace sg
