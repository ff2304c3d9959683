// The console's dealings with the system on a POSIX system: the standard handles at start,
// broken pipes, and the key prompt on a terminal.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>

#include "services/files/channels.h"
#include "services/files/console_platform.h"

namespace sg {

namespace {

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

void prepareStandardHandles() {
  reserveStandardHandles();
  keepBrokenPipesFromEnding();
  // A write beyond the largest file allowed (ulimit -f) then fails with EFBIG: a failure of
  // the request like any other, instead of the end of the process without a word.
  ::signal(SIGXFSZ, SIG_IGN);
}

// Writing to a broken pipe then fails with EPIPE, which the writer reports or notes.
void keepBrokenPipesFromEnding() { ::signal(SIGPIPE, SIG_IGN); }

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
