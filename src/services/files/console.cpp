#include "services/files/console.h"

#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>

#include "services/files/channels.h"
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

// The terminal's settings while the key prompt waits, restored also when a signal ends
// the program during the wait.
termios gSavedTerminal{};

extern "C" void restoreTerminalAndDie(int signalNumber) {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  ::signal(signalNumber, SIG_DFL);
  ::raise(signalNumber);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// A standard handle that is closed at start would be given to the first file opened, and
// console text or an error report would then go into that file (with standard input and
// output closed, the include file is opened on handle 1). Each closed one is opened on the
// null device, which takes the lowest free handle: its own.
void reserveStandardHandles() {
  for (int handle = 0; handle <= 2; ++handle) {
    if (::fcntl(handle, F_GETFD) >= 0 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", handle == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != handle) ::close(opened);
  }
}

}  // namespace

void initConsole() {
  gHeldCount = 0;
  reserveStandardHandles();
  // Writing to a broken pipe then fails with EPIPE, and a write beyond the largest file
  // allowed (ulimit -f) with EFBIG: failures of the request like any other, instead of
  // the end of the process without a word.
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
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

// The key prompt in two steps. discardTypedKeys saves the terminal's settings, switches
// it to single keys without echo and discards the keys typed ahead; waitForKey then reads
// one key and restores the settings. Done before the prompt's text is written, the first
// step loses no key hit once the prompt shows; waitForKey takes it itself when it was not
// taken. Ctrl-C still ends the program (the terminal keeps its signal keys), and the
// settings are restored on the way.
namespace {

bool gKeyPrepared = false;
struct sigaction gPreviousActions[std::size(kEndingSignals)];

void restoreAfterKey() {
  ::tcsetattr(STDIN_FILENO, TCSANOW, &gSavedTerminal);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], &gPreviousActions[i], nullptr);
  }
  gKeyPrepared = false;
}

}  // namespace

void discardTypedKeys() {
  if (gKeyPrepared || ::tcgetattr(STDIN_FILENO, &gSavedTerminal) != 0) return;
  struct sigaction restore {};
  restore.sa_handler = restoreTerminalAndDie;
  sigemptyset(&restore.sa_mask);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    ::sigaction(kEndingSignals[i], &restore, &gPreviousActions[i]);
  }
  termios oneKey = gSavedTerminal;
  oneKey.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
  oneKey.c_cc[VMIN] = 1;
  oneKey.c_cc[VTIME] = 0;
  // TCSAFLUSH discards the keys typed ahead as the settings change.
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &oneKey);
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  gKeyPrepared = true;
}

void waitForKey() {
  discardTypedKeys();
  if (!gKeyPrepared) return;  // no terminal to read a key from
  unsigned char key = 0;
  while (::read(STDIN_FILENO, &key, 1) < 0 && errno == EINTR) {
  }
  restoreAfterKey();
}

}  // namespace sg
