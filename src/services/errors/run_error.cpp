/*
 * Raises failures and turns their codes into words. The short message for the numbered report and
 * the plain meaning for standard error come from one search of a constant table, and each lookup
 * puts its own fallback text in place of a missing entry. A raised error starts without a place;
 * atSite in the header fills it in on the way out.
 */
#include "services/errors/run_error.h"

#include <array>
#include <utility>

namespace sg {

namespace {

// Both views point at string literals, so the texts handed out by the lookups stay valid for the
// whole run.
struct MessageEntry {
  ErrorCode code;
  std::string_view text;
  std::string_view meaning;  // in plain words, for standard error
};

// The message of every code that sphergen can report, and what it means in plain words.
constexpr std::array kMessages{
    MessageEntry{ErrorCode::IllegalFunctionCall, "Illegal function call",
                 "an operation was given a value outside its range"},
    MessageEntry{ErrorCode::Overflow, "Overflow", "a number is out of range"},
    MessageEntry{ErrorCode::OutOfMemory, "Out of memory", "no memory is left to open a file"},
    MessageEntry{ErrorCode::DivisionByZero, "Division by zero", "a number was divided by zero"},
    MessageEntry{ErrorCode::TypeMismatch, "Type mismatch", "a number does not fit its type suffix"},
    MessageEntry{ErrorCode::OutOfStringSpace, "Out of string space", "no memory is left for texts"},
    MessageEntry{ErrorCode::DeviceTimeout, "Device timeout", "the device did not answer in time"},
    MessageEntry{ErrorCode::DeviceFault, "Device fault", "the device reported a fault"},
    MessageEntry{ErrorCode::OutOfPaper, "Out of paper", "the printer is out of paper"},
    MessageEntry{ErrorCode::BadFileNameOrNumber, "Bad file name or number",
                 "the file name is empty or the file number is wrong"},
    MessageEntry{ErrorCode::FileNotFound, "File not found", "the file was not found"},
    MessageEntry{ErrorCode::BadFileMode, "Bad file mode",
                 "the device cannot be used in that direction"},
    MessageEntry{ErrorCode::FileAlreadyOpen, "File already open", "the file is already open"},
    MessageEntry{ErrorCode::DeviceIoError, "Device I/O error",
                 "the device failed to read or write"},
    MessageEntry{ErrorCode::DiskFull, "Disk full", "the disk is full"},
    MessageEntry{ErrorCode::InputPastEndOfFile, "Input past end of file",
                 "a line was read past the end of the file"},
    MessageEntry{ErrorCode::BadFileName, "Bad file name", "the file name is not valid"},
    MessageEntry{ErrorCode::TooManyFiles, "Too many files", "the file could not be created"},
    MessageEntry{ErrorCode::DeviceUnavailable, "Device unavailable",
                 "the drive or device does not exist"},
    MessageEntry{ErrorCode::PermissionDenied, "Permission denied",
                 "the disk is write-protected or the file is locked"},
    MessageEntry{ErrorCode::DiskNotReady, "Disk not ready", "the drive is not ready"},
    MessageEntry{ErrorCode::DiskMediaError, "Disk-media error", "the medium is not recognised"},
    MessageEntry{ErrorCode::PathFileAccessError, "Path/File access error",
                 "access to the file was refused"},
    MessageEntry{ErrorCode::PathNotFound, "Path not found",
                 "a directory of the path does not exist"},
};

}  // namespace

// kNoSite marks the error as unclaimed: the innermost atSite it passes fills in its own site, and
// the outer ones then leave that alone.
void raiseError(ErrorCode code, std::string why) { throw RunError{code, kNoSite, std::move(why)}; }

CallSite siteOf(const std::bad_alloc& failure) {
  // The pointer form of the cast gives null for a plain std::bad_alloc instead of throwing, so
  // memory that ran out outside every atSite yields kNoSite.
  const auto* placed = dynamic_cast<const OutOfMemoryAt*>(&failure);
  return placed != nullptr ? placed->site : kNoSite;
}

namespace {

// The table's entry for `code`, or null for a code without one.
const MessageEntry* entryOf(int code) {
  // The codes have gaps (7 is followed by 11), so a number cannot serve as an index into the
  // table.
  for (const MessageEntry& entry : kMessages) {
    // The comparison is made as int: narrowing `code` to the 8-bit ErrorCode would turn 309 into
    // 53 and find "File not found".
    if (static_cast<int>(entry.code) == code) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string_view errorMessage(int code) {
  const MessageEntry* entry = entryOf(code);
  return entry != nullptr ? entry->text : "Unprintable error";
}

std::string_view errorMeaning(int code) {
  const MessageEntry* entry = entryOf(code);
  // The fallback keeps failureReason from returning an empty text for a code without an entry,
  // such as 8.
  return entry != nullptr ? entry->meaning : "an error without a description";
}

}  // namespace sg
