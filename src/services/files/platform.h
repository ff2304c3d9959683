// How the channels' view of the operating system maps onto this platform. Every such
// decision is made here or names the file that carries it out.
//
// Drives and directories (names.cpp)
//   The current drive is C:, and its root is the file system's root: "C:\MOL\X.DAT" and
//   "\MOL\X.DAT" are /MOL/X.DAT, resolved as below. No other drive letter exists: a name
//   that starts with another letter and ":" is RunError 68 "Device unavailable". A name
//   starting with "/" or "\" is absolute; any other name is resolved from the process's
//   working directory, however deep it is, but counts toward the 129-character limit of a
//   full path as if that directory were C:\ (so that a short name converts in any
//   directory). The working directory that cannot be found is RunError 68.
//
// Case (names.cpp)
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
//   device, a character device (names.cpp). Character devices are not switched to a raw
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
// Console (console.cpp)
//   Standard output that is a terminal is the display, as wide as the terminal reports
//   (80 columns when it reports none); anything else is redirected, 80 columns wide. The
//   key prompt needs both standard input and standard output to be terminals. SIGPIPE and
//   SIGXFSZ are ignored and a console write failure is noted and the run goes on, so that
//   a closed or broken standard output cannot end the run before the include file is
//   complete; the run's end tells of the loss (consoleOutputLost).
#pragma once

#include <string_view>

namespace sg {

constexpr char kCurrentDrive = 'C';
constexpr std::string_view kNullDeviceName = "NUL";
constexpr std::string_view kNullDevicePath = "/dev/null";
constexpr int kRedirectedConsoleWidth = 80;
constexpr int kDefaultDisplayWidth = 80;

}  // namespace sg
