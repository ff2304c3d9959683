#include "convert/program/run_ends.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

#include "convert/call_sites.h"
#include "services/errors/report.h"
#include "services/files/channels.h"
#include "services/files/os.h"

namespace sg {

namespace {

// The lines on standard error of one end of the run: the warning goes out once, before the
// first error line or, without one, at the end.
struct ErrorLines {
  std::string_view warning;

  void warnOnce() {
    if (warning.empty()) return;
    // Each line of the warning with the program's name.
    std::string lines;
    for (std::size_t start = 0; start <= warning.size();) {
      const std::size_t end = std::min(warning.find('\n', start), warning.size());
      lines += std::string(kProgramPrefix) + std::string(warning.substr(start, end - start)) + "\n";
      start = end + 1;
    }
    writeStandardError(lines);
    warning = {};
  }
  void tell(const RunError& error, std::string_view why) {
    warnOnce();
    writeStandardError(failureLine(error, why));
  }
};

// Closes every channel; a failure while closing is reported like any other RunError, and
// the channel layer has already discarded the channel concerned, so the next attempt goes
// on with the rest. A failure is reported at `site`. Returns the code of the last failure,
// or 0.
int closeAllReporting(ErrorLines& lines, CallSite site) {
  int lastCode = 0;
  for (;;) {
    try {
      atSite(site, [] { closeAll(); });
      return lastCode;
    } catch (const RunError& error) {
      writeStandardOutput(reportText(error));
      lastCode = static_cast<int>(error.code);
      lines.tell(error, "closing the files: " + failureReason(error));
    } catch (const std::bad_alloc&) {
      // A text of the line above could not be made; the channel concerned is gone, and
      // the close goes on with the rest.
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

// Text for standard output that did not reach it: a line on standard error, and 61 (Disk
// full) for a full medium, 57 (Device I/O error) for any other failure.
int tellLostOutput(ErrorLines& lines, OsResult lost) {
  const RunError error{lost.status == OsStatus::NoSpace ? ErrorCode::DiskFull
                                                        : ErrorCode::DeviceIoError};
  lines.tell(
      error,
      withReason("cannot write to standard output",
                 lost.error != 0 ? lost.error : (lost == OsStatus::NoSpace ? diskFullError() : 0)));
  return static_cast<int>(error.code);
}

}  // namespace

int endWithText(std::string_view text) {
  // A pipe whose reader has gone is a failed write like any other, not the end of the
  // process without a word.
  keepBrokenPipesFromEnding();
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  for (std::size_t left = text.size(); left > 0;) {
    std::size_t stored = 0;
    const OsResult result = os().write(kStandardOutput, bytes, left, &stored);
    if (!result.ok() || stored == 0) {
      // A write that stores nothing without an error number is a full medium too.
      ErrorLines lines;
      return tellLostOutput(lines, result.ok() ? OsResult(OsStatus::NoSpace) : result);
    }
    bytes += stored;
    left -= stored;
  }
  return 0;
}

int endNormally(int status, std::string_view warning) {
  ErrorLines lines{warning};
  const int closeFailure = closeAllReporting(lines, sites::kNormalEnd);
  // The run did its work, but what it had to say on standard output did not arrive.
  if (closeFailure == 0 && status == kExitNormal && !consoleOutputLost().ok()) {
    return tellLostOutput(lines, consoleOutputLost());
  }
  lines.warnOnce();
  if (closeFailure == 0) return status;
  offerKeyPrompt();
  return closeFailure;
}

int endAfterError(const RunError& error, std::string_view why, std::string_view warning) {
  // The console's last line, if it waits for its end, comes before the report.
  flushConsole();
  writeStandardOutput(reportText(error));
  ErrorLines lines{warning};
  lines.tell(error, why);
  // A failure while closing is reported too, but the run ended because of `error`, and its
  // code is the exit status.
  static_cast<void>(closeAllReporting(lines, error.site));
  offerKeyPrompt();
  return static_cast<int>(error.code);
}

}  // namespace sg
