// RunError: the one way an operation of sphergen fails.
//
// A failing operation raises a RunError (a C++ exception) and never returns an error code.
// Nothing in between catches it: the handler at the top of the run (convert/run_ends.h)
// writes the numbered report, closes the files and ends the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sg {

// The codes that sphergen's operations raise, with the number each is reported under.
enum class ErrorCode : std::uint8_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  DivisionByZero = 11,
  TypeMismatch = 13,
  OutOfStringSpace = 14,
  DeviceTimeout = 24,
  DeviceFault = 25,
  OutOfPaper = 27,
  BadFileNameOrNumber = 52,
  FileNotFound = 53,
  BadFileMode = 54,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

struct RunError {
  ErrorCode code;
};

// Raises RunError `code`. Does not return.
[[noreturn]] void raiseError(ErrorCode code);
// Notes `note` (see noteFailure) and raises RunError `code`. Does not return.
[[noreturn]] void raiseError(ErrorCode code, std::string note);

// Why the run is about to fail, in plain words, for the one line on standard error that
// follows the numbered report: for example "cannot open EXAMPLES/MISSING.dat for reading:
// No such file or directory". The layer that raises notes it just before raising; a later
// note replaces an earlier one. Empty when nothing was noted. Each thread has its own note,
// as it has its own last place (below).
void noteFailure(std::string text);
const std::string& notedFailure();
void clearFailure();

// The message text of a code from 1 to 255; "Unprintable error" for a code without one.
std::string_view errorMessage(int code);

// What a code means, in plain words, for the line on standard error when nothing more was
// noted: errorMeaning(61) is "the disk is full". Never empty.
std::string_view errorMeaning(int code);

// The place in the converter that the report names: two 16-bit numbers, written as
// SSSS:OOOO. The converter notes the place of each operation before it calls it (see
// convert/call_sites.h for the table); the report shows the last place noted.
struct CallSite {
  std::uint16_t segment;
  std::uint16_t offset;
  friend constexpr bool operator==(CallSite, CallSite) = default;
};

// The last place noted; inline, since the converter notes one for nearly every operation.
// Each thread notes its own: the converter's threads (convert/pipeline.h) each run steps
// that note their places, and a failure on one is reported at the place noted there.
inline thread_local CallSite gLastCallSite{0, 0};

inline void noteCallSite(CallSite site) { gLastCallSite = site; }
inline CallSite lastCallSite() { return gLastCallSite; }

}  // namespace sg
