#include "services/errors/run_error.h"

#include <array>
#include <utility>

namespace sg {

namespace {

struct MessageEntry {
  ErrorCode code;
  std::string_view text;
};

// The message of every code that sphergen can report.
constexpr std::array kMessages{
    MessageEntry{ErrorCode::IllegalFunctionCall, "Illegal function call"},
    MessageEntry{ErrorCode::Overflow, "Overflow"},
    MessageEntry{ErrorCode::OutOfMemory, "Out of memory"},
    MessageEntry{ErrorCode::DivisionByZero, "Division by zero"},
    MessageEntry{ErrorCode::TypeMismatch, "Type mismatch"},
    MessageEntry{ErrorCode::OutOfStringSpace, "Out of string space"},
    MessageEntry{ErrorCode::DeviceTimeout, "Device timeout"},
    MessageEntry{ErrorCode::DeviceFault, "Device fault"},
    MessageEntry{ErrorCode::OutOfPaper, "Out of paper"},
    MessageEntry{ErrorCode::BadFileNameOrNumber, "Bad file name or number"},
    MessageEntry{ErrorCode::FileNotFound, "File not found"},
    MessageEntry{ErrorCode::BadFileMode, "Bad file mode"},
    MessageEntry{ErrorCode::FileAlreadyOpen, "File already open"},
    MessageEntry{ErrorCode::DeviceIoError, "Device I/O error"},
    MessageEntry{ErrorCode::DiskFull, "Disk full"},
    MessageEntry{ErrorCode::InputPastEndOfFile, "Input past end of file"},
    MessageEntry{ErrorCode::BadFileName, "Bad file name"},
    MessageEntry{ErrorCode::TooManyFiles, "Too many files"},
    MessageEntry{ErrorCode::DeviceUnavailable, "Device unavailable"},
    MessageEntry{ErrorCode::PermissionDenied, "Permission denied"},
    MessageEntry{ErrorCode::DiskNotReady, "Disk not ready"},
    MessageEntry{ErrorCode::DiskMediaError, "Disk-media error"},
    MessageEntry{ErrorCode::PathFileAccessError, "Path/File access error"},
    MessageEntry{ErrorCode::PathNotFound, "Path not found"},
};

std::string& failureText() {
  static std::string text;
  return text;
}

}  // namespace

void noteFailure(std::string text) { failureText() = std::move(text); }
const std::string& notedFailure() { return failureText(); }
void clearFailure() { failureText().clear(); }

void raiseError(ErrorCode code) { throw RunError{code}; }

std::string_view errorMessage(int code) {
  for (const MessageEntry& entry : kMessages) {
    if (static_cast<int>(entry.code) == code) return entry.text;
  }
  return "Unprintable error";
}

}  // namespace sg
