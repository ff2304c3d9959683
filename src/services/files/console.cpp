#include "services/files/console.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "services/files/channel_table.h"
#include "services/files/channels.h"
#include "services/files/console_platform.h"
#include "services/files/os.h"
#include "services/files/platform.h"

namespace sg {

namespace {

struct ConsoleState {
  bool redirected = true;    // standard output is not a terminal
  bool interactive = false;  // standard input and standard output are both terminals
  int width = kRedirectedConsoleWidth;
  // The column (from 1) of the next character: on the display the cursor's column, which
  // stands one beyond the width after the last column of a row has been written; when
  // redirected, one more than the characters written since the last line end.
  int column = 1;
  // The first write to standard output that failed; Ok while none has.
  OsResult lost;
};

ConsoleState gConsole;

// Hands the bytes to standard output. A failure is noted (consoleOutputLost) and the run
// goes on: a full or broken standard output must not end it before the include file is
// complete.
void writeOut(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t left = bytes.size();
  while (left > 0) {
    std::size_t stored = 0;
    const OsResult result = os().write(kStandardOutput, data, left, &stored);
    if (!result.ok() || stored == 0) {
      // A write that stores nothing and tells no reason is a full medium.
      if (gConsole.lost.ok()) gConsole.lost = result.ok() ? OsResult(OsStatus::NoSpace) : result;
      return;
    }
    data += stored;
    left -= stored;
  }
}

// Console text is held back until its line ends (or the hold is full), and then handed to
// standard output in one request: runs that share a standard output, as parallel
// conversions do, then write whole lines that never interleave. The bytes are the same.
constexpr std::size_t kConsoleHold = 512;
std::array<char, kConsoleHold> gHeld;
std::size_t gHeldCount = 0;

void releaseHeld() {
  if (gHeldCount == 0) return;
  const std::size_t count = gHeldCount;
  gHeldCount = 0;
  writeOut(std::string_view(gHeld.data(), count));
}

void holdOrWrite(std::string_view bytes) {
  if (gHeldCount + bytes.size() > kConsoleHold) releaseHeld();
  if (bytes.size() > kConsoleHold) {
    writeOut(bytes);
    return;
  }
  std::copy(bytes.begin(), bytes.end(), gHeld.begin() + static_cast<std::ptrdiff_t>(gHeldCount));
  gHeldCount += bytes.size();
  if (bytes.find('\n') != std::string_view::npos) releaseHeld();
}

// Where the cursor goes for each character. On the display a character due beyond the
// last column first moves to the next row; the terminal wraps the same way by itself.
void advanceColumn(std::string_view bytes) {
  for (const char c : bytes) {
    if (gConsole.redirected) {
      ++gConsole.column;
    } else if (c == '\r') {
      gConsole.column = 1;
    } else if (c == '\b') {
      if (gConsole.column > 1) --gConsole.column;
    } else if (c != '\n' && c != '\a') {
      if (gConsole.column > gConsole.width) gConsole.column = 1;
      ++gConsole.column;
    }
  }
}

}  // namespace

void initConsole() {
  // A run starts here: the files that an earlier run of this process read are no concern
  // of this one.
  channels::gFilesRead.clear();
  gHeldCount = 0;
  prepareStandardHandles();
  gConsole = ConsoleState{};
  DeviceInfo out;
  if (os().deviceInformation(kStandardOutput, &out) == OsStatus::Ok && out.consoleOut) {
    gConsole.redirected = false;
    gConsole.width = out.columns > 0 ? out.columns : kDefaultDisplayWidth;
    DeviceInfo in;
    gConsole.interactive =
        os().deviceInformation(kStandardInput, &in) == OsStatus::Ok && in.consoleIn;
  }
}

void consoleItem(std::string_view text) {
  // The difference may be negative: redirected output has no rows, and its column grows
  // beyond the width.
  const long column = gConsole.column - 1;
  if (column != 0 && static_cast<long>(text.size()) > gConsole.width - column) consoleLineEnd();
  consoleBytes(text);
}

void consoleBytes(std::string_view bytes) {
  holdOrWrite(bytes);
  advanceColumn(bytes);
}

void consoleLineEnd() {
  holdOrWrite("\r\n");
  gConsole.column = 1;
}

void flushConsole() { releaseHeld(); }

bool consoleIsInteractive() { return gConsole.interactive; }

OsResult consoleOutputLost() { return gConsole.lost; }

}  // namespace sg
