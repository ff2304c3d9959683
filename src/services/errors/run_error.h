// RunError: the one way an operation of sphergen fails.
//
// A failing operation raises a RunError (a C++ exception) and never returns an error code.
// Nothing in between catches it: the handler at the top of the run (convert/program/run_ends.h)
// writes the numbered report, closes the files and ends the process.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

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

// The place in the converter that the report names: two 16-bit numbers, written as
// SSSS:OOOO. The converter notes the place of each operation before it calls it (see
// convert/call_sites.h for the table); a RunError takes the last place noted when it is
// raised, and the report shows that one.
struct CallSite {
  std::uint16_t segment;
  std::uint16_t offset;
  friend constexpr bool operator==(CallSite, CallSite) = default;
};

// The last place noted; inline, since the converter notes one for nearly every operation.
// Each thread notes its own, so that the converter's threads never see each other's.
inline constinit thread_local CallSite gLastCallSite{0, 0};

inline void noteCallSite(CallSite site) { gLastCallSite = site; }
inline CallSite lastCallSite() { return gLastCallSite; }

// A failure with everything its end needs to tell about it, taken where it is raised: the
// place noted last on the raising thread, the note of that thread (below), and the line of
// the data file being handled, which the conversion puts in when the failure passes it (0
// for none). So the failure alone, moved to another thread as an exception, is all that
// thread needs to report it.
struct RunError {
  ErrorCode code;
  CallSite site;
  std::string note;
  std::uint64_t line;

  // NOLINTNEXTLINE(google-explicit-constructor): a code alone is a RunError too.
  RunError(ErrorCode failed, CallSite at = {0, 0}, std::string noted = {}, std::uint64_t onLine = 0)
      : code(failed), site(at), note(std::move(noted)), line(onLine) {}
};

// Raises RunError `code` with the place and note in hand. Does not return.
[[noreturn]] void raiseError(ErrorCode code);
// Notes `note` (see noteFailure) and raises RunError `code`. Does not return.
[[noreturn]] void raiseError(ErrorCode code, std::string note);

// Why the run is about to fail, in plain words, for the one line on standard error that
// follows the numbered report: for example "cannot open EXAMPLES/MISSING.dat for reading:
// No such file or directory". The layer that raises notes it just before raising, and the
// RunError takes a copy; a later note replaces an earlier one. Empty when nothing was
// noted. Each thread has its own note, as it has its own last place.
void noteFailure(std::string text);
const std::string& notedFailure();
void clearFailure();

// The message text of a code from 1 to 255; "Unprintable error" for a code without one.
std::string_view errorMessage(int code);

// What a code means, in plain words, for the line on standard error when nothing more was
// noted: errorMeaning(61) is "the disk is full". Never empty.
std::string_view errorMeaning(int code);

}  // namespace sg
