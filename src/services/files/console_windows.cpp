// The console's dealings with the system on Windows: the key prompt on the console.
//
// Files opened later never take the place of a standard handle, as they can on POSIX
// systems. A pipe whose reader has gone makes a write fail; no signal ends the process.
#include <windows.h>

#include "services/files/channels.h"
#include "services/files/console_platform.h"

namespace sg {

namespace {

// The console input's mode while the key prompt waits, given back when the key has come,
// and also when Ctrl-C or Ctrl-Break ends the program meanwhile: the mode is the console's,
// not the process's, and outlives it.
HANDLE gInput = nullptr;
DWORD gSavedMode = 0;
bool gKeyPrepared = false;

void restoreInputMode() {
  if (gKeyPrepared) ::SetConsoleMode(gInput, gSavedMode);
  gKeyPrepared = false;
}

BOOL WINAPI restoreOnBreak(DWORD) {
  restoreInputMode();
  return FALSE;  // and on to the system's handling, which ends the process
}

// A key that gives a character or moves something; Shift, Ctrl, Alt and the lock keys alone
// are no key to answer the prompt with.
bool answersPrompt(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) return false;
  switch (key.wVirtualKeyCode) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
    case VK_LWIN:
    case VK_RWIN:
      return false;
    default:
      return true;
  }
}

}  // namespace

// A standard handle that the process was started without is the null device, as on POSIX
// systems: its text goes nowhere, and no write to it fails.
void prepareStandardHandles() {
  for (const DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    const HANDLE handle = ::GetStdHandle(which);
    ::SetLastError(ERROR_SUCCESS);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE &&
        (::GetFileType(handle) != FILE_TYPE_UNKNOWN || ::GetLastError() == ERROR_SUCCESS)) {
      continue;
    }
    const HANDLE nothing =
        ::CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (nothing != INVALID_HANDLE_VALUE) ::SetStdHandle(which, nothing);
  }
}

void keepBrokenPipesFromEnding() {}

// The key prompt in two steps, as on a terminal: discardTypedKeys switches the console's
// input to single keys without echo and discards the keys typed ahead; waitForKey reads
// the console's input until a key is pressed, and gives the mode back. Ctrl-C still ends
// the program (the input stays processed), and the mode is given back on the way.
void discardTypedKeys() {
  if (gKeyPrepared) return;
  gInput = ::GetStdHandle(STD_INPUT_HANDLE);
  if (gInput == nullptr || gInput == INVALID_HANDLE_VALUE ||
      !::GetConsoleMode(gInput, &gSavedMode)) {
    return;
  }
  ::SetConsoleCtrlHandler(restoreOnBreak, TRUE);
  ::SetConsoleMode(gInput, gSavedMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT));
  ::FlushConsoleInputBuffer(gInput);
  gKeyPrepared = true;
}

void waitForKey() {
  discardTypedKeys();
  if (!gKeyPrepared) return;  // no console to read a key from
  for (;;) {
    INPUT_RECORD record{};
    DWORD got = 0;
    if (!::ReadConsoleInputW(gInput, &record, 1, &got)) break;
    if (got == 1 && record.EventType == KEY_EVENT && answersPrompt(record.Event.KeyEvent)) break;
  }
  restoreInputMode();
  ::SetConsoleCtrlHandler(restoreOnBreak, FALSE);
}

}  // namespace sg
