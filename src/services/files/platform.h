// How the channels' view of the operating system maps onto each platform. Every such
// decision is made here or names the file that carries it out. The POSIX decisions come
// first; those of Windows, where the system itself knows the answer, after them.
//
// ---- POSIX systems ----
//
// Drives and directories (names_posix.cpp)
//   The current drive is C:, and its root is the file system's root: "C:\MOL\X.DAT" and
//   "\MOL\X.DAT" are /MOL/X.DAT, resolved as below. No other drive letter exists: a name
//   that starts with another letter and ":" is RunError 68 "Device unavailable". A name
//   starting with "/" or "\" is absolute; any other name is resolved from the process's
//   working directory, however deep it is, but counts toward the 129-character limit of a
//   full path as if that directory were C:\ (so that a short name converts in any
//   directory). The working directory that cannot be found is RunError 68.
//
// Case (names_posix.cpp)
//   Names reach the channels upper-cased, and every component is shaped to eight
//   characters, a "." and an extension. Each component finds the directory entry whose
//   own upper-cased, shaped name is the same; an entry spelled exactly as given wins,
//   otherwise the first match in byte order. A component that matches nothing is used as
//   given, so a new file is created as the caller spells it ("TEST.inc").
//
// Devices (devices.h)
//   The device names with their colon never reach a real device: what each of them does
//   here, in each direction, is its row of the device table. Of the names that the
//   operating system resolves itself, only NUL is a device: a last component whose name
//   part is NUL (any suffix, any case, any directory before it) opens the system's null
//   device, a character device (names_posix.cpp). Character devices are not switched to a raw
//   mode: the only one that a name can reach here is the null device, which processes
//   nothing (links reach others: a terminal is written a line at a time, any other device
//   in blocks).
//
// Answers of the system (os_system.cpp)
//   One table turns every error number that the requests meet into an answer: permission
//   errors, a link loop, a directory and a socket where a file should be are "access
//   denied"; ENOENT is "file not found" when the file's directory exists and "path not
//   found" otherwise, as is ENOTDIR; EROFS is a write-protected medium and ETXTBSY and
//   EBUSY a file in use (both "permission denied", as a write-protected disk and a shared
//   file are); ENOSPC, EFBIG and EDQUOT are "no space"; EIO and EPIPE a device error.
//   The manual page gives the RunError of each by operation. The answer carries the error
//   number, whose text (strerror) ends the failure's line on standard error.
//
// Links (channel_open.cpp)
//   Symbolic links are followed. After a file is opened for writing, and before a byte of
//   it is cut or written, what the handle is open on (device and inode, fstat) is compared
//   with every channel open on a file: the include file may be a link to any other file,
//   never to the data file (RunError 55). On an overlay (or aufs) mount the file number,
//   size and time of change stand in for the device, which the mount hides.
//
// Replacements (os_system.cpp, channel_open.cpp, channel_close.cpp)
//   A plain file with one name that is opened for writing is written to an O_TMPFILE file
//   in its directory (where the file system has none, a file named ".NAME.sphergen-PID-N"),
//   with its permissions and owner, and renamed over it when the channel closes, after a
//   RunError too. Any file with more hard links, of another owner (but for root), in a
//   sticky directory, mounted on its own, or in a directory that cannot be written is
//   written in place.
//   Opening for writing is non-blocking (a FIFO without a reader is ENXIO at once);
//   every call is made again after EINTR.
//
// Console (console.cpp, console_posix.cpp)
//   Standard output that is a terminal is the display, as wide as the terminal reports
//   (80 columns when it reports none); anything else is redirected, 80 columns wide. The
//   key prompt needs both standard input and standard output to be terminals. SIGPIPE and
//   SIGXFSZ are ignored and a console write failure is noted and the run goes on, so that
//   a closed or broken standard output cannot end the run before the include file is
//   complete; the run's end tells of the loss (consoleOutputLost).
//
// Command tail (services/text/command_line_posix.cpp)
//   The arguments after the program's name, joined with single blanks.
//
// ---- Windows ----
//
// Drives and directories (names_windows.cpp)
//   A drive letter is a drive of the system: one that it does not have is RunError 68
//   "Device unavailable". A name without a drive is on the working directory's drive; a
//   name from a drive's current directory starts there (the system keeps one for each
//   drive), one that starts with "/" or "\" at the drive's root. The 129-character limit
//   counts a current directory as its drive's root, as on POSIX systems, so that a short
//   name converts the same in any directory.
//
// Case and shape (names_windows.cpp)
//   The file system's own lookup, which ignores case: each component is asked for as
//   shaped, in the case given (so a new file is created as "TEST.inc"). A directory that
//   is not there under its shaped name is asked for under the name as given
//   (molecules\benzene reaches the folder molecules).
//
// Devices (names_windows.cpp)
//   The system's own device names (NUL, CON, PRN, AUX, COM1, LPT1, ...) are whatever the
//   system makes of them: opened as files, they turn out to be character devices. The
//   device names with their colon (KYBD:, ...) are the device table's, as everywhere.
//   Character devices are not switched to a raw mode: the console's raw mode would show
//   CR and LF as characters instead of ending the line.
//
// Names beyond the ANSI code page (os_windows.cpp, services/text/unicode.h)
//   Names travel through the program in UTF-8 and reach the system through its
//   wide-character calls; the eight-character rule counts bytes, as on POSIX systems.
//
// Answers of the system (os_windows.cpp)
//   One table turns the system's error numbers (GetLastError) into answers; the manual page
//   gives the RunError of each by operation. The answer carries the number, whose text
//   (FormatMessage, in English where the system has it) ends the failure's line on
//   standard error. File identity for the same-file check is the volume's serial number
//   and the file's index on it.
//
// Console (console_windows.cpp, os_windows.cpp)
//   Standard output that is a console is the display, as wide as its screen buffer; text
//   goes to the console as wide characters (WriteConsoleW), so that UTF-8 names show in
//   any code page. Redirected output gets the bytes as they are. The key prompt needs
//   both standard input and standard output to be the console: it switches the console's
//   input to single keys without echo, and gives the mode back also on Ctrl-C.
//
// Replacements (os_windows.cpp)
//   A plain file with one name that is opened for writing is written to a file named
//   ".NAME.sphergen-PID-N" in its directory, opened without sharing its deletion (which
//   tells a live run's file from one left behind: the next replacement removes those it
//   can), with the file's attributes, and renamed over it through its handle when the
//   channel closes, with POSIX semantics where the system has them (Windows 10 1809 on);
//   elsewhere no open file can be replaced, so the channel's own handle on the old file is
//   closed first. The new file takes the directory's inherited permissions, not the old
//   file's own. A rename that is refused (another program holds the old file open without
//   sharing its deletion) fails the run as on POSIX systems, and the old file stays.
//
// Command tail (services/text/command_line_windows.cpp)
//   The process's command line as the system keeps it (GetCommandLineW), what follows the
//   program's name: quotes and the blanks between words are part of it.
#pragma once

#include <string_view>

namespace sg {

constexpr char kCurrentDrive = 'C';
constexpr std::string_view kNullDeviceName = "NUL";
constexpr std::string_view kNullDevicePath = "/dev/null";
constexpr int kRedirectedConsoleWidth = 80;
constexpr int kDefaultDisplayWidth = 80;

}  // namespace sg
