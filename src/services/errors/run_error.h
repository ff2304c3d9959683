// RunError: the one way an operation of sphergen fails.
//
// A failing operation raises a RunError (a C++ exception) and never returns an error code.
// Nothing in between catches it: the handler at the top of the run (convert/program/run_ends.h)
// writes the numbered report, closes the files and ends the process.
#pragma once

#include <cstdint>
#include <new>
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
// SSSS:OOOO (see convert/call_sites.h for the table). The converter runs each operation at
// its place (atSite, below), and a failure of the operation takes that place on its way out.
struct CallSite {
  std::uint16_t segment;
  std::uint16_t offset;
  friend constexpr bool operator==(CallSite, CallSite) = default;
};

// The place of a failure that no operation has claimed yet; the report shows it as 0000:0000.
inline constexpr CallSite kNoSite{0, 0};

// A failure with everything its end needs to tell about it: the code, the place of the
// operation that failed, why it failed in plain words for the one line on standard error
// that follows the numbered report (for example "cannot open EXAMPLES/MISSING.dat for
// reading: No such file or directory"; empty when the raising layer had nothing to add),
// and the line of the data file being handled, which the conversion puts in when the
// failure passes it (0 for none). So the failure alone, moved to another thread as an
// exception, is all that thread needs to report it.
struct RunError {
  ErrorCode code;
  CallSite site;
  std::string reason;
  std::uint64_t line;

  // NOLINTNEXTLINE(google-explicit-constructor): a code alone is a RunError too.
  RunError(ErrorCode failed, CallSite at = kNoSite, std::string why = {}, std::uint64_t onLine = 0)
      : code(failed), site(at), reason(std::move(why)), line(onLine) {}
};

// Raises RunError `code` with the reason `why` and no place yet. Does not return.
[[noreturn]] void raiseError(ErrorCode code, std::string why = {});

// Memory that ran out during the operation at `site`: a std::bad_alloc still, for the code
// that catches one, with the place the report names.
struct OutOfMemoryAt : std::bad_alloc {
  CallSite site;
  explicit OutOfMemoryAt(CallSite at) : site(at) {}
};

// The place of an operation that ran out of memory: that of an OutOfMemoryAt, else none.
CallSite siteOf(const std::bad_alloc& failure);

// Runs `step()`, the operation at `site`, and returns its result. A RunError leaving it
// without a place takes `site`, and running out of memory in it becomes an OutOfMemoryAt
// `site`; a failure that an operation within the step placed keeps its own place.
template <class Step>
decltype(auto) atSite(CallSite site, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (RunError& error) {
    if (error.site == kNoSite) error.site = site;
    throw;
  } catch (const OutOfMemoryAt&) {
    throw;
  } catch (const std::bad_alloc&) {
    throw OutOfMemoryAt(site);
  }
}

// The message text of a code from 1 to 255; "Unprintable error" for a code without one.
std::string_view errorMessage(int code);

// What a code means, in plain words, for the line on standard error when nothing more was
// noted: errorMeaning(61) is "the disk is full". Never empty.
std::string_view errorMeaning(int code);

}  // namespace sg
